#include "browser/services/url_codec.h"

#include "common/error.h"

namespace kelbo {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void AppendEscaped(std::string& out, char c) {
    const auto b = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[b >> 4];
    out += kHex[b & 15];
}

}  // namespace

std::string UrlEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (char c : text) {
        if (c == ' ') {
            out += '+';
            continue;
        }
        AppendEscaped(out, c);
    }
    return out;
}

std::string EscapeQueryValue(std::string_view value) {
    static constexpr std::string_view kMeaningful = "%&+#=;";
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (kMeaningful.find(c) == std::string_view::npos) {
            out += c;
        } else {
            AppendEscaped(out, c);
        }
    }
    return out;
}

std::string UrlDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size()) throw KelboError("Invalid hex digit in URL");
            int hi = HexValue(text[i + 1]);
            int lo = HexValue(text[i + 2]);
            if (hi < 0 || lo < 0) throw KelboError("Invalid hex digit in URL");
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
