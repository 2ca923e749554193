#pragma once

#include <string_view>

namespace kelbo {

// Strict decimal number: optional sign, digits with "." as decimal point (at
// least one digit), optional exponent "e"/"E" with optional sign and digits.
// No blanks, no hexadecimal, no "inf"/"nan". Result in extended precision.
bool ParseDecimal(std::string_view text, long double& value);

}  // namespace kelbo
