// The server's version file and the installed "Beta.ini", as the updater and
// the browser read them.
#include <optional>

#include "common/ini.h"
#include "fuzz/fuzz_support.h"
#include "updater/version_info.h"

using namespace kelbo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(fuzz::Text(data, size));
    renova::ParseVersionFile(text);
    renova::ReadInstalledVersion(text);
    IniText(text).ReadString("Edition", "v", "v2.0 Build 250");
    return 0;
}
