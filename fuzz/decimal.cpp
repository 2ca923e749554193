// The decimal reader of the software extended type: any text, read the same
// as the x87 path reads it (where there is one), cashback from both the same.
#include "browser/cashback/cashback_math.h"
#include "common/extended.h"
#include "common/number.h"
#include "fuzz/fuzz_support.h"

using namespace kelbo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text = fuzz::Text(data, size);
    SoftExtended soft = 0;
    bool softOk = ParseDecimal(text, soft);
#if KELBO_X87_LONG_DOUBLE
    long double hard = 0;
    bool hardOk = ParseDecimal(text, hard);
    fuzz::Require(softOk == hardOk, "both paths accept or refuse the same text");
    fuzz::Require(!softOk || soft.convert_to<long double>() == hard, "the same extended value");
    fuzz::Require(CashbackIn<SoftExtended>(text, 0.3f) == CashbackIn<long double>(text, 0.3f),
                  "the same cashback");
#else
    fuzz::Require(!softOk || boost::multiprecision::isfinite(soft), "a finite value");
#endif
    return 0;
}
