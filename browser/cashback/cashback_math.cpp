#include "browser/cashback/cashback_math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/number.h"
#include "common/text.h"

static_assert(sizeof(long double) > sizeof(double),
              "the cashback arithmetic needs an extended (x87 80-bit) long double");

namespace kelbo {

double RoundTo2(double value) {
    const long double hundredth = static_cast<long double>(0.01);
    long double quotient = static_cast<long double>(value) / hundredth;
    long double whole = std::nearbyintl(quotient);  // default rounding: ties to even
    return static_cast<double>(whole * hundredth);
}

std::string CashbackFromCommission(std::string_view commission, float shopFan) {
    long double parsed = 0;
    if (!ParseDecimal(Trim(commission), parsed)) parsed = 0;
    float c = static_cast<float>(parsed);
    if (!std::isfinite(c)) c = 0;  // beyond single precision: no sensible cashback
    double r1 = RoundTo2(c);
    float p = static_cast<float>(static_cast<long double>(r1) * static_cast<long double>(shopFan));
    double r2 = RoundTo2(p);
    return FormatGeneral(r2);
}

std::string FormatGeneral(double value) {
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
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
        text = mantissa + "E" + sign + digits;
    }
    return text;
}

}  // namespace kelbo
