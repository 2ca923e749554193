#pragma once

#include <string>
#include <string_view>

namespace kelbo {

// Every space becomes "+", every other byte "%" and two upper-case hex digits.
std::string UrlEncode(std::string_view text);

// "%HH" -> byte, "+" -> space, the rest unchanged. A "%" without two hex digits
// after it throws KelboError("Invalid hex digit in URL"); nothing partial is returned.
std::string UrlDecode(std::string_view text);

}  // namespace kelbo
