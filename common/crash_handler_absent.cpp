#include "common/crash_handler.h"

namespace kelbo::crash {

// No signal-based reports here: the platform's own error reporting stays.
bool InstallHandler(const HandlerSettings&) { return false; }

std::string FolderIn(const std::string& dataFolder) { return dataFolder + "/crashes"; }

}  // namespace kelbo::crash
