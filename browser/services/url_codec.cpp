/*
 * Three byte-level codecs. UrlEncode escapes every byte except the space, EscapeQueryValue escapes
 * only six query delimiters through PercentEncode, and UrlDecode reverses "%HH" and "+", throwing
 * on a malformed escape.
 */
#include "browser/services/url_codec.h"

#include "common/error.h"
#include "common/percent.h"

namespace kelbo {
namespace {

// Returns -1 for any other character, which UrlDecode turns into an error.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string UrlEncode(std::string_view text) {
    std::string out;
    // In the worst case each byte becomes three.
    out.reserve(text.size() * 3);
    for (char c : text) {
        if (c == ' ') {
            out += '+';
            continue;
        }
        // Letters are escaped too: "a b" becomes "%61+%62".
        AppendPercentEscape(out, static_cast<unsigned char>(c));
    }
    return out;
}

std::string EscapeQueryValue(std::string_view value) {
    // The predicate returns true for bytes that are kept as they are, so "a=b&c" becomes
    // "a%3Db%26c".
    return PercentEncode(value, [](unsigned char b) {
        return std::string_view("%&+#=;").find(static_cast<char>(b)) == std::string_view::npos;
    });
}

std::string UrlDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Rejects a "%" with fewer than two characters after it; "%41" as a whole text passes,
            // because 0 + 2 < 3.
            if (i + 2 >= text.size()) throw KelboError("Invalid hex digit in URL");
            int hi = HexValue(text[i + 1]);
            int lo = HexValue(text[i + 2]);
            if (hi < 0 || lo < 0) throw KelboError("Invalid hex digit in URL");
            // For example, "%4A" gives 4 * 16 + 10 = 74, which is 'J'.
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '+') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace kelbo
