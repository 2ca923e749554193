#pragma once

#include <string_view>

#include "common/extended.h"

namespace kelbo {

// Strict decimal number: optional sign, digits with "." as decimal point (at
// least one digit), optional exponent "e"/"E" with optional sign and digits.
// No blanks, no hexadecimal, no "inf"/"nan". Result: the nearest extended
// value; numbers beyond the normal extended range are refused.
bool ParseDecimal(std::string_view text, SoftExtended& value);
#if KELBO_X87_LONG_DOUBLE
bool ParseDecimal(std::string_view text, long double& value);
#endif

// A decimal number as the program holds it: through the extended value, then
// single precision (x87's two roundings, on every processor).
bool ParseDecimalFloat(std::string_view text, float& value);

}  // namespace kelbo
