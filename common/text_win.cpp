// GBK <-> UTF-8 through the system's code page 936 tables. The rules for what
// cannot be converted are the same as on Linux, so both builds give the same
// bytes: one "?" per UTF-8 character GBK lacks or per malformed sequence, one
// U+FFFD per GBK byte that starts no character. The user-defined areas of code
// page 936 map to private-use characters that mean nothing on another machine;
// they count as missing both ways.

#include <windows.h>

#include <string>
#include <string_view>

#include "common/text.h"
#include "common/utf16_win.h"

namespace kelbo {
namespace {

constexpr UINT kGbkCodePage = 936;

bool IsPrivateUse(char32_t c) { return c >= 0xE000 && c <= 0xF8FF; }

// Bytes of the one UTF-8 character (or stray byte) at the start of `text`: the
// length its lead byte announces, cut short at the first byte that does not
// continue it.
size_t Utf8SequenceLength(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    size_t expected = lead >= 0xF8 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    size_t length = 1;
    while (length < expected && length < text.size() &&
           (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
        ++length;
    }
    return length;
}

char32_t DecodeUtf8(std::string_view sequence) {
    const auto lead = static_cast<unsigned char>(sequence[0]);
    char32_t code = sequence.size() == 1   ? lead
                    : sequence.size() == 2 ? lead & 0x1F
                    : sequence.size() == 3 ? lead & 0x0F
                                           : lead & 0x07;
    for (size_t k = 1; k < sequence.size(); ++k) {
        code = (code << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3F);
    }
    return code;
}

// The GBK bytes of one BMP character, or nothing when code page 936 has none
// (no best-fit look-alikes: "ä" is not "a").
std::string GbkOf(wchar_t c) {
    char bytes[4];
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, &c, 1, bytes,
                                      sizeof bytes, nullptr, &usedDefault);
    if (n <= 0 || usedDefault) return {};
    return std::string(bytes, static_cast<size_t>(n));
}

// The character of one GBK byte pair, or 0 when the pair is not one.
wchar_t CharacterOf(std::string_view pair) {
    wchar_t c = 0;
    const int n = MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, pair.data(),
                                      static_cast<int>(pair.size()), &c, 1);
    return n == 1 && !IsPrivateUse(c) ? c : 0;
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        const std::string_view sequence = utf8.substr(i, Utf8SequenceLength(utf8.substr(i)));
        i += sequence.size();
        std::string bytes;
        if (sequence.size() > 1 && IsValidUtf8(sequence)) {
            const char32_t code = DecodeUtf8(sequence);
            if (code <= 0xFFFF && !IsPrivateUse(code)) bytes = GbkOf(static_cast<wchar_t>(code));
        }
        out += bytes.empty() ? std::string("?") : bytes;
    }
    return out;
}

std::string GbkToUtf8(std::string_view gbk) {
    std::wstring wide;
    wide.reserve(gbk.size());
    size_t i = 0;
    while (i < gbk.size()) {
        const auto lead = static_cast<unsigned char>(gbk[i]);
        if (lead < 0x80) {
            wide += static_cast<wchar_t>(lead);
            ++i;
            continue;
        }
        // A lead byte with its trail, or the single byte 0x80 (the euro sign).
        const size_t length = lead >= 0x81 && lead <= 0xFE && i + 1 < gbk.size() ? 2 : 1;
        if (const wchar_t c = CharacterOf(gbk.substr(i, length)); c != 0) {
            wide += c;
            i += length;
        } else {
            wide += L'\xFFFD';
            ++i;
        }
    }
    return Utf8FromWide(wide);
}

}  // namespace kelbo
