#pragma once

#include <string>

#include "common/crash_report.h"

namespace kelbo::tool {

// The report for a person: the crash, then each frame as function, file and
// line, found in the programs or separate debug files under `symbolsFolder`
// whose build id matches the frame's module; then the log lines. A frame
// whose module has no match there keeps its module and offset. Throws
// KelboError when the folder cannot be read or this build cannot symbolize.
std::string SymbolizeReport(const crash::Report& report, const std::string& symbolsFolder);

}  // namespace kelbo::tool
