/*
 * Turns a commission text into a cashback text by running a fixed chain of roundings through
 * float, double and an extended type, then writing the double in a general decimal form. The
 * templates run those steps in any chosen extended type. SoftExtended is always instantiated, and
 * long double only when KELBO_X87_LONG_DOUBLE is set. RoundTo2 and CashbackFromCommission forward
 * to the build's Extended.
 */
#include "browser/cashback/cashback_math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/extended.h"
#include "common/number.h"
#include "common/text.h"

namespace kelbo {

template <class Ext>
double RoundTo2In(double value) {
    // The divisor is the double nearest 0.01, widened, not an exact hundredth.
    static const Ext hundredth = Ext(0.01);
    Ext quotient = Ext(value) / hundredth;
    return ToDouble(NearestInteger(quotient) * hundredth);
}

template <class Ext>
std::string CashbackIn(std::string_view commission, float shopFan) {
    Ext parsed = 0;
    // A text that does not parse counts as 0, whatever ParseDecimal left in `parsed`.
    if (!ParseDecimal(Trim(commission), parsed)) parsed = 0;
    float c = ToFloat(parsed);
    if (!std::isfinite(c)) c = 0;  // beyond single precision: no sensible cashback
    double r1 = RoundTo2In<Ext>(c);
    // The product is formed in extended precision and cut to float before the second rounding, so
    // it carries float's error.
    float p = ToFloat(Ext(r1) * Ext(shopFan));
    double r2 = RoundTo2In<Ext>(p);
    return FormatGeneral(r2);
}

template double RoundTo2In<SoftExtended>(double);
template std::string CashbackIn<SoftExtended>(std::string_view, float);
#if KELBO_X87_LONG_DOUBLE
template double RoundTo2In<long double>(double);
template std::string CashbackIn<long double>(std::string_view, float);
#endif

double RoundTo2(double value) { return RoundTo2In<Extended>(value); }

std::string CashbackFromCommission(std::string_view commission, float shopFan) {
    return CashbackIn<Extended>(commission, shopFan);
}

std::string FormatGeneral(double value) {
    // -0 compares equal to 0, so it is written "0" and never "-0".
    if (value == 0) return "0";  // also for -0
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15G", value);
    std::string text(buffer);
    // snprintf follows LC_NUMERIC; the system always writes ".".
    for (char& ch : text) {
        if (ch == ',') ch = '.';
    }
    // Exponent as "1E20" / "1E-5": no "+" and no leading zeros.
    size_t e = text.find('E');
    if (e != std::string::npos) {
        std::string mantissa = text.substr(0, e);
        std::string sign = text[e + 1] == '-' ? "-" : "";
        std::string digits = text.substr(e + 2);
        // "1E-05" keeps sign "-" and digits "05", drops one zero and becomes "1E-5"; the size - 1
        // bound always leaves at least one digit.
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
        text = mantissa + "E" + sign + digits;
    }
    return text;
}

}  // namespace kelbo
