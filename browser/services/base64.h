#pragma once

#include <string>
#include <string_view>

namespace kelbo {

// Base64 as the value cipher writes it: RFC 4648 alphabet, "=" padding, no line breaks.
std::string Base64Encode(std::string_view bytes);

// The settings decoder: whole groups of four characters with codes 43 ("+") to
// 122 ("z"); characters of that range outside the alphabet count as 127 in the
// bit arithmetic. Anything else, or a last group of fewer than four characters,
// throws KelboError("Invalid Base64 Character").
std::string Base64Decode(std::string_view text);

}  // namespace kelbo
