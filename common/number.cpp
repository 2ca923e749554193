#include "common/number.h"

#include <charconv>
#include <cmath>

namespace kelbo {

bool ParseDecimal(std::string_view text, long double& value) {
    size_t i = 0;
    auto digitsFrom = [&](size_t& pos) {
        size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
        return pos - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t mantissaDigits = digitsFrom(i);
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissaDigits += digitsFrom(i);
    }
    if (mantissaDigits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digitsFrom(i) == 0) return false;
    }
    if (i != text.size()) return false;
    // from_chars ignores the process locale (Qt sets it from the environment).
    std::string_view body = text;
    bool negative = false;
    if (body[0] == '+' || body[0] == '-') {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    long double parsed = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), parsed);
    if (ec == std::errc::result_out_of_range) return false;
    if (ec != std::errc() || end != body.data() + body.size() || !std::isfinite(parsed))
        return false;
    if (negative) parsed = -parsed;
    value = parsed;
    return true;
}

}  // namespace kelbo
