#include "browser/shell/toolbar/logic/typed_input.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <vector>

#include "browser/shell/toolbar/logic/site_addresses.h"
#include "common/text.h"

namespace kelbo::shell {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Empty text is not "all digits", so an empty port or an empty label fails every check that uses
// this.
bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// Letters, digits, '-' and '_'; bytes of GBK characters for names in Chinese.
bool IsLabelByte(char c) {
    // The cast keeps GBK bytes from reaching isalnum as negative values; every byte from 0x80 up
    // counts as part of a label.
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x80 || std::isalnum(b) != 0 || c == '-' || c == '_';
}

// Splits on every dot and keeps empty pieces: "a..b" gives "a", "", "b", "a." gives "a", "", and a
// name without a dot gives a single label.
std::vector<std::string_view> Labels(std::string_view name) {
    std::vector<std::string_view> labels;
    size_t start = 0;
    for (size_t dot = name.find('.'); dot != std::string_view::npos; dot = name.find('.', start)) {
        labels.push_back(name.substr(start, dot - start));
        start = dot + 1;
    }
    labels.push_back(name.substr(start));
    return labels;
}

bool IsIpv4(std::string_view name) {
    const std::vector<std::string_view> parts = Labels(name);
    return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](std::string_view part) {
               return AllDigits(part) && part.size() <= 3 && std::stoi(std::string(part)) <= 255;
           });
}

bool IsDottedName(std::string_view name) {
    // Only one trailing dot is dropped, so "example.com." passes but "example.com.." keeps an
    // empty label and fails.
    if (!name.empty() && name.back() == '.') name.remove_suffix(1);  // the root's dot
    const std::vector<std::string_view> labels = Labels(name);
    // A single word such as "intranet" is not taken as a host.
    if (labels.size() < 2) return false;
    const bool wellFormed = std::all_of(labels.begin(), labels.end(), [](std::string_view label) {
        return !label.empty() && std::all_of(label.begin(), label.end(), IsLabelByte);
    });
    // "3.14" is a number, not a host.
    return wellFormed && !AllDigits(labels.back());
}

bool IsBracketedIpv6(std::string_view literal) {
    // Four characters is the shortest literal, "[::]". The inside must hold a colon and only hex
    // digits, colons and dots; the order of its groups is not checked.
    if (literal.size() < 4 || literal.front() != '[' || literal.back() != ']') return false;
    const std::string_view inside = literal.substr(1, literal.size() - 2);
    return inside.find(':') != std::string_view::npos &&
           std::all_of(inside.begin(), inside.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
           });
}

}  // namespace

bool HasTypedScheme(std::string_view typed) {
    static constexpr std::string_view kSchemes[] = {"http://", "https://", "ftp://", "file://",
                                                    "about:"};
    return std::any_of(std::begin(kSchemes), std::end(kSchemes), [&](std::string_view scheme) {
        return typed.size() >= scheme.size() &&
               std::equal(scheme.begin(), scheme.end(), typed.begin(), [](char a, char b) {
                   return a == std::tolower(static_cast<unsigned char>(b));
               });
    });
}

bool LooksLikeHost(std::string_view typed) {
    // Control bytes, the space and DEL reject the text. GBK bytes are above 127, so they pass.
    if (typed.empty() || std::any_of(typed.begin(), typed.end(), [](char c) {
            return static_cast<unsigned char>(c) <= 32 || c == 127;
        })) {
        return false;
    }
    // The host ends at the first '/', '?' or '#'. When there is none, npos keeps the whole text.
    std::string_view host = typed.substr(0, typed.find_first_of("/?#"));
    // The port: digits after the last colon, behind a bracketed literal's bracket.
    const size_t colon = host.rfind(':');
    // In "[::1]:8080" no ']' follows the last colon, so "8080" is taken as the port. In "[::1]" a
    // ']' follows it, so the colon belongs to the literal.
    if (colon != std::string_view::npos && host.find(']', colon) == std::string_view::npos) {
        const std::string_view port = host.substr(colon + 1);
        // A port needs one to five digits, and its value is not range-checked: "host:99999"
        // passes, while "host:" fails.
        if (!AllDigits(port) || port.size() > 5) return false;
        host = host.substr(0, colon);
    }
    if (host.empty()) return false;
    if (host.front() == '[') return IsBracketedIpv6(host);
    // "example.com:8080/path" reaches this point as "example.com" and passes as a dotted name.
    return AsciiLower(host) == "localhost" || IsIpv4(host) || IsDottedName(host);
}

bool ReadsAsSearch(std::string_view typedText) {
    const std::string typed = Trim(typedText);
    return !typed.empty() && !HasTypedScheme(typed) && !LooksLikeHost(typed);
}

std::string AddressOrSearch(std::string_view typedText) {
    std::string typed = Trim(typedText);
    // Blank text stays empty, and text with a scheme is returned as typed, apart from trimming.
    if (typed.empty() || HasTypedScheme(typed)) return typed;
    if (LooksLikeHost(typed)) return "http://" + typed;
    return SearchWordsAddress(typed);
}

}  // namespace kelbo::shell
