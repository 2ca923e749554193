/*
 * Frames the addresses one instance hands to another as a text message: a fixed header line, one
 * address per line, and an empty line that ends it. Encoding silently drops addresses that are
 * unfit or over the count, while decoding rejects the whole message for them. Decoding works on a
 * partial buffer, so the reader can call it again as bytes arrive.
 */
#include "browser/shell/window/logic/handover_message.h"

#include <algorithm>

namespace kelbo::shell {

namespace {

constexpr std::string_view kHeader = "KELBO-OPEN 1\n";

// Bytes below 0x20 and DEL are refused, so an address can never hold the newline that frames it;
// bytes from 0x80 up, as in UTF-8, pass.
bool Acceptable(std::string_view address) {
    return !address.empty() && address.size() <= kMaxHandedAddressBytes &&
           std::none_of(address.begin(), address.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

}  // namespace

size_t MaxHandOverBytes() {
    // The header, 64 addresses of at most 8192 bytes each with their newline, and the closing
    // empty line's newline.
    return kHeader.size() + kMaxHandedAddresses * (kMaxHandedAddressBytes + 1) + 1;
}

std::string EncodeHandOver(const std::vector<std::string>& addresses) {
    std::string message(kHeader);
    size_t taken = 0;
    for (const std::string& address : addresses) {
        if (taken == kMaxHandedAddresses) break;
        if (!Acceptable(address)) continue;
        message += address;
        message += '\n';
        ++taken;
    }
    message += '\n';
    return message;
}

HandOverReading DecodeHandOver(std::string_view received) {
    using State = HandOverReading::State;
    HandOverReading reading;
    // Checked first, so a buffer that only grows is refused once it passes the bound.
    if (received.size() > MaxHandOverBytes()) return {State::Invalid, {}};
    if (received.size() < kHeader.size()) {
        // Example: "KEL" is still a prefix of the header and waits for more; "KEX" can never
        // become one.
        const bool prefix = kHeader.substr(0, received.size()) == received;
        return {prefix ? State::Incomplete : State::Invalid, {}};
    }
    if (received.substr(0, kHeader.size()) != kHeader) return {State::Invalid, {}};
    std::string_view rest = received.substr(kHeader.size());
    while (true) {
        const size_t end = rest.find('\n');
        if (end == std::string_view::npos) {
            // A line still arriving may not already be too long.
            const bool fits = rest.size() <= kMaxHandedAddressBytes;
            return {fits ? State::Incomplete : State::Invalid, {}};
        }
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (line.empty()) {
            // Any byte after the closing empty line makes the message invalid.
            if (!rest.empty()) return {State::Invalid, {}};
            reading.state = State::Complete;
            return reading;
        }
        // A 65th address fails the message, since an encoder never writes more than 64.
        if (!Acceptable(line) || reading.addresses.size() == kMaxHandedAddresses) {
            return {State::Invalid, {}};
        }
        reading.addresses.emplace_back(line);
    }
}

}  // namespace kelbo::shell
