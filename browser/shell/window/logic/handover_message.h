#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What a second start of the browser hands to the running one over the
// local socket: the addresses it was started with, one a line.
namespace kelbo::shell {

inline constexpr size_t kMaxHandedAddresses = 64;
inline constexpr size_t kMaxHandedAddressBytes = 8192;
// The running instance's answer once it has taken the addresses.
inline constexpr std::string_view kHandOverTaken = "OK\n";

// The message for `addresses` (UTF-8). Addresses that are empty, too long or
// hold control characters are left out, and those beyond the limit.
std::string EncodeHandOver(const std::vector<std::string>& addresses);

struct HandOverReading {
    enum class State { Incomplete, Invalid, Complete };
    State state = State::Incomplete;
    std::vector<std::string> addresses;
};

// Reads what has arrived so far. Incomplete: wait for more; Invalid: not our
// message, or beyond its bounds (drop the connection).
HandOverReading DecodeHandOver(std::string_view received);

// The largest message DecodeHandOver takes.
size_t MaxHandOverBytes();

}  // namespace kelbo::shell
