/*
 * Converts between UTF-8 and GBK through iconv on non-Windows builds, and offers byte-level
 * helpers for trimming, replacing, lower-casing, splitting lines and checking UTF-8. Each
 * conversion opens its own Iconv and feeds the input to Convert; on each failure it writes a
 * replacement, steps past the offending bytes and calls Convert again from there.
 */
#include "common/text.h"

#ifndef _WIN32
#include <iconv.h>
#endif

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace kelbo {

#ifndef _WIN32  // Windows converts through its code page tables (text_win.cpp)
namespace {

// One iconv descriptor per call: conversions are rare and this keeps them thread-safe.
class Iconv {
  public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts as much as possible; returns false when the input is stuck at an
    // invalid or unconvertible sequence (in/inLeft then point at it).
    bool Convert(const char*& in, size_t& inLeft, std::string& out) {
        char buffer[4096];
        while (inLeft > 0) {
            char* outPtr = buffer;
            size_t outLeft = sizeof buffer;
            // iconv advances in/inLeft past what it consumed and outPtr past what it wrote, so the
            // written part is kept even when it fails.
            size_t rc = iconv(cd_, const_cast<char**>(&in), &inLeft, &outPtr, &outLeft);
            out.append(buffer, outPtr - buffer);
            if (rc == static_cast<size_t>(-1)) {
                // E2BIG only means the buffer filled; the loop goes on converting into an emptied
                // buffer.
                if (errno == E2BIG) continue;
                // Any other error resets the descriptor's shift state so the call after the
                // skipped bytes starts fresh.
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
                return false;
            }
        }
        return true;
    }

  private:
    iconv_t cd_;
};

// Bytes of the one UTF-8 character (or stray byte) at the start of `in`.
size_t Utf8CharacterLength(const char* in, size_t left) {
    unsigned char lead = static_cast<unsigned char>(in[0]);
    // Leads 0xF0–0xF7 announce 4 bytes, 0xE0–0xEF 3, 0xC0–0xDF 2, others 1; the count stops early
    // at a non-continuation byte or the end: E4 B8 at the end gives 2.
    size_t expected = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (lead >= 0xF8) expected = 1;
    size_t length = 1;
    while (length < expected && length < left &&
           (static_cast<unsigned char>(in[length]) & 0xC0) == 0x80) {
        ++length;
    }
    return length;
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) {
    Iconv cd("GBK", "UTF-8");
    std::string out;
    const char* in = utf8.data();
    size_t left = utf8.size();
    while (!cd.Convert(in, left, out)) {
        // Skip exactly the one character GBK cannot hold.
        size_t skip = Utf8CharacterLength(in, left);
        // One "?" stands for the whole skipped character, so a 3-byte character GBK lacks becomes
        // one byte.
        out += '?';
        in += skip;
        left -= skip;
    }
    return out;
}

std::string GbkToUtf8(std::string_view gbk) {
    Iconv cd("UTF-8", "GBK");
    std::string out;
    const char* in = gbk.data();
    size_t left = gbk.size();
    while (!cd.Convert(in, left, out)) {
        // Here a single byte is skipped per failure, so each undecodable byte yields its own
        // U+FFFD.
        out += "\xEF\xBF\xBD";
        ++in;
        --left;
    }
    return out;
}
#endif

std::string Trim(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    // An empty `from` returns the text unchanged, as find would otherwise match at the same place
    // forever.
    if (from.empty()) return std::string(text);
    size_t pos = 0;
    while (true) {
        size_t hit = text.find(from, pos);
        if (hit == std::string_view::npos) break;
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        // Searching resumes after the match, so matches never overlap: "aaa" with "aa" to "b"
        // gives "ba".
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            // CR LF is one line end; a lone CR or LF is one each, so "a\r\rb" gives "a", "", "b".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    // Only text after the last line end makes a final line: "a\n" gives one line, "" none.
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length;
        uint32_t code;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
            (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace kelbo
