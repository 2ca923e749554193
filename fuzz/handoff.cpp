// renova's hand-off argument: tokens split and joined give the argument back.
#include "common/update_contract.h"
#include "fuzz/fuzz_support.h"

using namespace kelbo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view argument = fuzz::Text(data, size);
    std::string joined;
    for (const std::string& token : update::SplitHandOff(argument)) joined += token + "|";
    fuzz::Require(
        joined.size() >= argument.size() && joined.compare(0, argument.size(), argument) == 0,
        "tokens give the argument back");
    update::ReadHandOffArgument(argument);
    return 0;
}
