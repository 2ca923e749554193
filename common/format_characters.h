#pragma once

#include <string>
#include <string_view>

namespace kelbo {

// Characters that change how text looks or reads without showing themselves:
// Unicode's format characters (bidirectional embeddings, overrides and
// isolates, zero-width spaces and joiners, the byte order mark, tags...), C1
// controls, line and paragraph separators, variation selectors and the blank
// fillers that render as nothing. A name holding one can pass for another
// ("\u202Egpj.exe" shows as "exe.jpg").
bool IsInvisibleCharacter(char32_t c);

// The UTF-8 text without those characters; bytes that are not UTF-8 stay as they are.
std::string WithoutInvisibleCharacters(std::string_view utf8);

}  // namespace kelbo
