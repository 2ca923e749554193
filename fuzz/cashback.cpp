// The cashback arithmetic from the answer's commission text, with any share.
#include <cstring>

#include "browser/cashback/cashback_math.h"
#include "fuzz/fuzz_support.h"

using namespace kelbo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    float shopFan = 0.3f;
    if (size >= sizeof shopFan) {
        std::memcpy(&shopFan, data, sizeof shopFan);
        data += sizeof shopFan;
        size -= sizeof shopFan;
    }
    const std::string cashback = CashbackFromCommission(fuzz::Text(data, size), shopFan);
    fuzz::Require(!cashback.empty() && cashback.size() < 64, "a short number text");
    return 0;
}
