// GBK and UTF-8 conversion of any bytes: UTF-8 out is always valid, and GBK
// text that came from UTF-8 converts back unchanged.
#include "common/text.h"
#include "fuzz/fuzz_support.h"

using namespace kelbo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = fuzz::Text(data, size);
    const std::string utf8 = GbkToUtf8(bytes);
    fuzz::Require(IsValidUtf8(utf8), "GBK converts to valid UTF-8");
    const std::string gbk = Utf8ToGbk(bytes);
    fuzz::Require(Utf8ToGbk(GbkToUtf8(gbk)) == gbk, "GBK survives a round trip");
    IsValidUtf8(bytes);
    return 0;
}
