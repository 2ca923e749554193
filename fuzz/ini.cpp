// The INI reader and writer on any text: whatever is written reads back.
#include "common/ini.h"

#include "common/ini_writer.h"
#include "fuzz/fuzz_support.h"

using namespace kelbo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::Text(data, size);
    IniText ini(text);
    ini.ReadString("keyconfig", "App_Key1");
    ini.ReadInteger("keyconfig", "AppCount", 0);
    int value = 0;
    ParseIniInteger(text, value);

    // Names and values the writer is given by the programs: no line ends, no
    // "]" in a section, no "=" in a key, nothing blank at either end.
    const std::string written = SetIniKey(text, "Edition", "v", "v2.0 Build 251");
    fuzz::Require(IniText(written).ReadString("Edition", "v") == "v2.0 Build 251",
                  "written key reads back");
    return 0;
}
