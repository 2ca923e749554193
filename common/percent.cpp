/*
 * Writes percent-encoded text: every byte the caller's `keep` refuses becomes "%" and two
 * upper-case hex digits, and every other byte is copied unchanged.
 */
#include "common/percent.h"

namespace kelbo {

void AppendPercentEscape(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    // The high four bits come first, so the byte 0x2F is written as "%2F".
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
}

std::string PercentEncode(std::string_view text, bool (*keep)(unsigned char)) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (keep(byte)) {
            out += c;
        } else {
            AppendPercentEscape(out, byte);
        }
    }
    return out;
}

}  // namespace kelbo
