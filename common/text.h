#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelbo {

// The programs keep their text as 8-bit GBK bytes in std::string; these are
// the conversions at the edges.

// UTF-8 -> GBK. A character GBK lacks becomes "?"; invalid UTF-8 bytes too.
std::string Utf8ToGbk(std::string_view utf8);

// GBK -> UTF-8. A byte sequence that is not GBK becomes U+FFFD.
std::string GbkToUtf8(std::string_view gbk);

// Removes leading and trailing bytes with codes 0 to 32.
std::string Trim(std::string_view text);

// Replaces every occurrence of `from` (non-empty) by `to`, left to right, in one pass.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// ASCII-only lower case; GBK lead and trail bytes are left alone.
std::string AsciiLower(std::string_view text);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing past U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Splits text into lines at CR LF, LF or CR. A final line end opens no extra line.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace kelbo
