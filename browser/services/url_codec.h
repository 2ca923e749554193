#pragma once

#include <string>
#include <string_view>

namespace kelbo {

// Every space becomes "+", every other byte "%" and two upper-case hex digits.
std::string UrlEncode(std::string_view text);

// Percent-encodes the bytes that would change a query value on its way to the
// server: "%", "&", "+", "#", "=" and ";". Blanks and 8-bit bytes stay as they
// are (the HTTP layer encodes those on the wire).
std::string EscapeQueryValue(std::string_view value);

// "%HH" -> byte, "+" -> space, the rest unchanged. A "%" without two hex digits
// after it throws KelboError("Invalid hex digit in URL"); nothing partial is returned.
std::string UrlDecode(std::string_view text);

}  // namespace kelbo
