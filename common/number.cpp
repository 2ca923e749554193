/*
 * Parses strict decimal text into an extended value. CheckDecimal checks the whole grammar and
 * strips the sign, and only then is the unsigned body handed to DecimalToExtended together with
 * the sign. ParseDecimalFloat narrows that result to float.
 */
#include "common/number.h"

namespace kelbo {

namespace {

// The unsigned body of a well-formed decimal number, or false.
bool CheckDecimal(std::string_view text, std::string_view& body, bool& negative) {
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
    // Digits before and after the point count together, so ".5" and "5." pass while "." and "+"
    // fail.
    if (mantissaDigits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digitsFrom(i) == 0) return false;
    }
    // Any leftover byte refuses the text, such as a blank or the "x" in "1e5x".
    if (i != text.size()) return false;
    body = text;
    // The text is not empty here, since at least one digit was counted.
    negative = body[0] == '-';
    if (body[0] == '+' || body[0] == '-') body.remove_prefix(1);
    return true;
}

template <class T>
bool ParseAs(std::string_view text, T& value) {
    std::string_view body;
    bool negative = false;
    return CheckDecimal(text, body, negative) && DecimalToExtended(body, negative, value);
}

}  // namespace

bool ParseDecimal(std::string_view text, SoftExtended& value) { return ParseAs(text, value); }

#if KELBO_X87_LONG_DOUBLE
bool ParseDecimal(std::string_view text, long double& value) { return ParseAs(text, value); }
#endif

bool ParseDecimalFloat(std::string_view text, float& value) {
    Extended parsed = 0;
    if (!ParseDecimal(text, parsed)) return false;
    value = ToFloat(parsed);
    return true;
}

}  // namespace kelbo
