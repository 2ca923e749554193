// URL decoding of any text, and the encoders against it.
#include "browser/services/url_codec.h"

#include "common/error.h"
#include "fuzz/fuzz_support.h"

using namespace kelbo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::Text(data, size);
    try {
        UrlDecode(text);
    } catch (const KelboError&) {
    }
    fuzz::Require(UrlDecode(UrlEncode(text)) == text, "encode then decode");
    const std::string escaped = EscapeQueryValue(text);
    fuzz::Require(escaped.find_first_of("&+#=;") == std::string::npos, "query bytes escaped");
    return 0;
}
