/*
 * Converts a UTF-16 page title to the GBK text a tab shows, passing through UTF-8 on the way, and
 * shortens it by measuring ever longer prefixes with the caller's width function until one is too
 * wide.
 */
#include "browser/shell/tabs/logic/tab_caption.h"

#include "common/text.h"

namespace kelbo::shell {

namespace {

// Encodes one code point as UTF-8 in one to four bytes; 0x4E2D, for example, takes the three-byte
// branch and becomes E4 B8 AD.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::string Utf16ToGbk(std::u16string_view text) {
    std::string utf8;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A high surrogate followed by a low one makes one code point above 0xFFFF: 0xD83D then
        // 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the low unit is skipped.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            AppendUtf8(utf8, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            utf8.push_back('?');
        } else {
            AppendUtf8(utf8, unit);
        }
    }
    return Utf8ToGbk(utf8);
}

std::string ShortenTabCaption(std::u16string_view title, int limit, const TextWidth& width) {
    // k counts UTF-16 units, and the first prefix over the limit is kept, so the caption ends one
    // unit past what fits.
    for (size_t k = 1; k <= title.size(); ++k) {
        std::string prefix = Utf16ToGbk(title.substr(0, k));
        if (width(prefix) > limit) return prefix + "...";
    }
    // Reached when even the whole title fits, an empty title included.
    return Utf16ToGbk(title);
}

}  // namespace kelbo::shell
