// Download names as sites suggest them: whatever comes in, what goes to disk is
// one plain, visible name of bounded length.
#include "browser/shell/downloads/logic/download_names.h"
#include "common/format_characters.h"
#include "common/text.h"
#include "fuzz/fuzz_support.h"

using namespace kelbo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view suggested = fuzz::Text(data, size);
    const std::string name = shell::SafeFileName(suggested);
    fuzz::Require(!name.empty() && name.size() <= 200, "a name of 1 to 200 bytes");
    fuzz::Require(name.front() != '.' && name != "..", "not hidden, not a folder");
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        fuzz::Require(c != '/' && c != '\\' && byte >= 0x20 && byte != 0x7F,
                      "no folder part, no control character");
    }
    if (IsValidUtf8(suggested)) {
        fuzz::Require(IsValidUtf8(name), "UTF-8 stays UTF-8");
        fuzz::Require(WithoutInvisibleCharacters(name) == name, "no invisible character");
    }
    shell::NumberedFileName(name, 9999);
    return 0;
}
