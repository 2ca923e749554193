// The gateway's answer: any body gives a bounded list of stores.
#include "browser/cashback/commission_answer.h"

#include "fuzz/fuzz_support.h"

using namespace kelbo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(fuzz::Text(data, size));
    fuzz::Require(ParseCommissionAnswer(body, 0.3f).size() <= kMaxAnswerItems, "items capped");
    return 0;
}
