#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kelbo::shell {

// Pixel width of an 8-bit (GBK) text in the measuring font.
using TextWidth = std::function<int(std::string_view gbk)>;

// Space a caption may take on a tab of `tabWidth` pixels.
inline int CaptionLimit(int tabWidth) { return tabWidth - 50; }

// The tab caption for a page title (UTF-16): the whole title when every
// prefix fits in `limit` pixels, otherwise the shortest prefix wider than the
// limit followed by "...". Measured and returned as GBK.
std::string ShortenTabCaption(std::u16string_view title, int limit, const TextWidth& width);

// UTF-16 -> GBK; an unpaired surrogate or a character GBK lacks becomes "?".
std::string Utf16ToGbk(std::u16string_view text);

}  // namespace kelbo::shell
