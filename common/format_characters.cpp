/*
 * Removes invisible code points from UTF-8 text. DecodeAt reads one well-formed character at a
 * time, IsInvisibleCharacter looks it up in a sorted table of inclusive ranges, and
 * WithoutInvisibleCharacters copies everything else unchanged. Malformed bytes are never dropped;
 * they pass through one at a time.
 */
#include "common/format_characters.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace kelbo {
namespace {

// Both ends are included, and first is never above last.
struct Range {
    char32_t first;
    char32_t last;
};

// Ascending. General category Cf of Unicode 15, Cc above ASCII, Zl and Zp,
// and the marks and letters that are drawn as nothing.
constexpr Range kInvisible[] = {
    {0x0080, 0x009F},   {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},
    {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},
    {0x08E2, 0x08E2},   {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180B, 0x180F},
    {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},
    {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F},
    {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
    {0xE0100, 0xE01EF},
};

// The character starting at `at` and its length, when it is well-formed UTF-8.
std::optional<std::pair<char32_t, size_t>> DecodeAt(std::string_view text, size_t at) {
    // Bytes are read as unsigned so the comparisons with the lead byte hold where char is signed.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length;
    char32_t c;
    if (lead < 0x80) return std::pair<char32_t, size_t>{lead, 1};
    // C0 and C1 are excluded because they could only start overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
    } else {
        return std::nullopt;
    }
    // A sequence cut short by the end of the text is refused.
    if (text.size() - at < length) return std::nullopt;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no characters.
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
        return std::nullopt;
    }
    return std::pair<char32_t, size_t>{c, length};
}

}  // namespace

bool IsInvisibleCharacter(char32_t c) {
    // upper_bound finds the first range starting after c, so only the range before it can hold c.
    // For c = 0x200D, that range is {0x200B, 0x200F}, and 0x200D is within it. This needs the
    // table ascending and free of overlaps.
    const auto* after = std::upper_bound(std::begin(kInvisible), std::end(kInvisible), c,
                                         [](char32_t v, const Range& r) { return v < r.first; });
    return after != std::begin(kInvisible) && c <= std::prev(after)->last;
}

std::string WithoutInvisibleCharacters(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        const auto decoded = DecodeAt(utf8, at);
        // A byte that cannot be decoded advances by one, so a bad lead byte never swallows the
        // valid bytes after it.
        const size_t length = decoded ? decoded->second : 1;
        if (!decoded || !IsInvisibleCharacter(decoded->first)) out.append(utf8.substr(at, length));
        at += length;
    }
    return out;
}

}  // namespace kelbo
