// What a second start hands the running browser over its local socket: any
// bytes read within the bounds, and what is written reads back the same.
#include "browser/shell/window/logic/handover_message.h"

#include "fuzz/fuzz_support.h"

using namespace kelbo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::Text(data, size);
    const shell::HandOverReading reading = shell::DecodeHandOver(text);
    fuzz::Require(reading.addresses.size() <= shell::kMaxHandedAddresses, "addresses are bounded");
    if (reading.state != shell::HandOverReading::State::Complete) return 0;
    const std::string written = shell::EncodeHandOver(reading.addresses);
    fuzz::Require(written == text, "a complete message is written back the same");
    return 0;
}
