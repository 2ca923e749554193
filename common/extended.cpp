#include "common/extended.h"

#include <algorithm>
#include <boost/multiprecision/cpp_int.hpp>
#include <charconv>
#include <cmath>
#include <string>

namespace kelbo {

namespace mp = boost::multiprecision;

namespace {

constexpr int kSignificandBits = 64;
constexpr int kMinExponent = -16382;  // of the leading bit, normal numbers
constexpr int kMaxExponent = 16383;

// A halfway point between two normal extended values has at most about 11,515
// significant decimal digits (an odd 65-bit number times 2^-16446), so digits
// past this many only matter as "something nonzero follows".
constexpr size_t kMaxSignificantDigits = 11600;

// The decimal number as integer digits times a power of ten.
struct DecimalParts {
    std::string digits;  // no leading or trailing zeros; empty for zero
    int64_t exponent = 0;
};

DecimalParts SplitDecimal(std::string_view text) {
    DecimalParts parts;
    int64_t pointShift = 0;
    size_t i = 0;
    bool seenPoint = false;
    bool droppedNonzero = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        char ch = text[i];
        if (ch == '.') {
            seenPoint = true;
            continue;
        }
        if (seenPoint) --pointShift;
        if (parts.digits.empty() && ch == '0') continue;
        if (parts.digits.size() < kMaxSignificantDigits) {
            parts.digits += ch;
        } else {
            ++pointShift;  // the dropped digit's place
            droppedNonzero = droppedNonzero || ch != '0';
        }
    }
    // Any exponent past this range is far beyond the extended range either
    // way; saturating keeps the sums below from overflowing.
    int64_t exponent = 0;
    if (i < text.size()) {
        ++i;
        bool negative = false;
        if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
        for (; i < text.size(); ++i) {
            exponent = std::min<int64_t>(exponent * 10 + (text[i] - '0'), 1'000'000'000);
        }
        if (negative) exponent = -exponent;
    }
    // A final 1 stands for the dropped nonzero digits: it keeps the value
    // strictly between the same two halfway points.
    if (droppedNonzero) {
        parts.digits += '1';
        --pointShift;
    }
    size_t last = parts.digits.find_last_not_of('0');
    size_t trailing = last == std::string::npos ? 0 : parts.digits.size() - 1 - last;
    parts.digits.resize(parts.digits.size() - trailing);
    parts.exponent = exponent + pointShift + static_cast<int64_t>(trailing);
    return parts;
}

// Rounds value * 2^exponent (plus something below its last bit when sticky)
// to a 64-bit significand, ties to even. Returns the significand; exponent
// becomes that of its last bit.
uint64_t RoundSignificand(const mp::cpp_int& value, bool sticky, int64_t& exponent) {
    int64_t width = static_cast<int64_t>(mp::msb(value)) + 1;
    if (width <= kSignificandBits) {
        // Only exact values come this way: the callers keep a guard bit when
        // anything is left over.
        return value.convert_to<uint64_t>();
    }
    int64_t shift = width - kSignificandBits;
    mp::cpp_int kept = value >> static_cast<unsigned>(shift);
    bool half = mp::bit_test(value, static_cast<unsigned>(shift - 1));
    bool below = sticky || static_cast<int64_t>(mp::lsb(value)) < shift - 1;
    exponent += shift;
    if (half && (below || mp::bit_test(kept, 0))) {
        kept += 1;
        if (mp::msb(kept) == kSignificandBits) {  // carried into a new bit
            kept >>= 1;
            ++exponent;
        }
    }
    return kept.convert_to<uint64_t>();
}

// Nineteen digits at a time: thousands of digits stay cheap.
mp::cpp_int ToInteger(std::string_view digits) {
    mp::cpp_int n = 0;
    for (size_t i = 0; i < digits.size(); i += 19) {
        std::string_view chunk = digits.substr(i, 19);
        uint64_t part = 0;
        uint64_t scale = 1;
        for (char ch : chunk) {
            part = part * 10 + static_cast<uint64_t>(ch - '0');
            scale *= 10;
        }
        n = n * scale + part;
    }
    return n;
}

}  // namespace

bool DecimalToExtended(std::string_view text, bool negative, SoftExtended& value) {
    DecimalParts parts = SplitDecimal(text);
    if (parts.digits.empty()) {
        value = negative ? -SoftExtended(0) : SoftExtended(0);
        return true;
    }
    // The value lies in [10^(p-1), 10^p): outside [1e-4932, 1e4933) it is
    // surely below the smallest normal value (3.36e-4932) or above the largest
    // (1.19e4932); the exact test below decides the rest.
    int64_t p = static_cast<int64_t>(parts.digits.size()) + parts.exponent;
    if (p > 4933 || p < -4931) return false;

    mp::cpp_int n = ToInteger(parts.digits);
    uint64_t significand = 0;
    int64_t exponent = 0;
    if (parts.exponent >= 0) {
        n *= mp::pow(mp::cpp_int(10), static_cast<unsigned>(parts.exponent));
        significand = RoundSignificand(n, false, exponent);
    } else {
        // Enough quotient bits for the significand and a guard bit; the
        // remainder tells whether anything lies below them.
        mp::cpp_int d = mp::pow(mp::cpp_int(10), static_cast<unsigned>(-parts.exponent));
        int64_t shift =
            std::max<int64_t>(0, kSignificandBits + 1 + static_cast<int64_t>(mp::msb(d)) -
                                     static_cast<int64_t>(mp::msb(n)));
        n <<= static_cast<unsigned>(shift);
        mp::cpp_int q, r;
        mp::divide_qr(n, d, q, r);
        exponent = -shift;
        significand = RoundSignificand(q, r != 0, exponent);
    }
    int64_t top = exponent + static_cast<int64_t>(mp::msb(significand));
    if (top > kMaxExponent || top < kMinExponent) return false;
    value = mp::ldexp(SoftExtended(significand), static_cast<int>(exponent));
    if (negative) value = -value;
    return true;
}

SoftExtended NearestInteger(const SoftExtended& value) {
    static const SoftExtended kIntegral = mp::ldexp(SoftExtended(1), kSignificandBits - 1);
    if (!(mp::abs(value) < kIntegral)) return value;  // already whole, or not finite
    SoftExtended whole = mp::floor(value);
    SoftExtended fraction = value - whole;  // exact
    static const SoftExtended kHalf = SoftExtended(0.5);
    if (fraction > kHalf || (fraction == kHalf && (whole.convert_to<int64_t>() & 1) != 0)) {
        whole += 1;
    }
    if (whole == 0 && value < 0) whole = -SoftExtended(0);  // x87 keeps the sign
    return whole;
}

float ToFloat(const SoftExtended& value) { return value.convert_to<float>(); }
double ToDouble(const SoftExtended& value) { return value.convert_to<double>(); }

#if KELBO_X87_LONG_DOUBLE
long double NearestInteger(long double value) {
    return std::nearbyintl(value);  // default rounding mode: ties to even
}

bool DecimalToExtended(std::string_view text, bool negative, long double& value) {
#if defined(__GLIBC__)
    // glibc's reader is correctly rounded to the x87 type (and ignores the
    // process locale, which Qt sets from the environment); it refuses values
    // beyond the normal range.
    long double parsed = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed) ||
        std::fpclassify(parsed) == FP_SUBNORMAL)
        return false;
    value = negative ? -parsed : parsed;
    return true;
#else
    // MinGW's from_chars reads long double through double; ours is exact, and
    // its value converts to the x87 type unchanged.
    SoftExtended parsed = 0;
    if (!DecimalToExtended(text, negative, parsed)) return false;
    value = parsed.convert_to<long double>();
    return true;
#endif
}
#endif

}  // namespace kelbo
