/*
 * Text helpers for the sandbox's sites: escaping for HTML and XML, percent-encoding of URL parts,
 * reading a cookie and checking for digits.
 */
#include "sandbox/web_text.h"

#include <algorithm>

#include "common/text.h"

namespace kelbo::sandbox {

std::string HtmlEscape(std::string_view text) {
    std::string out;
    // Escaping only grows the text, so the input size is a lower bound.
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string EncodeComponent(std::string_view text) {
    // Bytes for which this returns true stay as they are; compared as unsigned, so bytes above 127
    // are always encoded.
    return PercentEncode(text, [](unsigned char b) {
        return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
               b == '-' || b == '.' || b == '_' || b == '~';
    });
}

std::string CookieValue(std::string_view cookieHeader, std::string_view name) {
    while (!cookieHeader.empty()) {
        // The last pair has no ';', so end is npos and substr takes the rest. Pairs without '='
        // are skipped, and names match after trimming, case-sensitively: "a=1; zfb=x" with "zfb"
        // gives "x".
        size_t end = cookieHeader.find(';');
        std::string_view pair = cookieHeader.substr(0, end);
        size_t eq = pair.find('=');
        if (eq != std::string_view::npos && Trim(pair.substr(0, eq)) == name) {
            return Trim(pair.substr(eq + 1));
        }
        if (end == std::string_view::npos) break;
        cookieHeader.remove_prefix(end + 1);
    }
    return {};
}

// Empty text is false, so "" never passes as a number.
bool IsAllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace kelbo::sandbox
