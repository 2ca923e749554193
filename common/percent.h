#pragma once

#include <string>
#include <string_view>

// Percent-encoding with upper-case hex digits. Each caller decides which bytes
// stay as they are; the escape itself is written here only.
namespace kelbo {

// Appends "%HH" for one byte.
void AppendPercentEscape(std::string& out, unsigned char byte);

// `text` with every byte that `keep` refuses written as "%HH".
std::string PercentEncode(std::string_view text, bool (*keep)(unsigned char));

}  // namespace kelbo
