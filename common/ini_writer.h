#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelbo {

// Writing keys into INI text the way Windows profile files are written, so that
// IniText reads back what was written. Only the line of the key changes: every
// other line keeps its bytes and its line end. Section and key names match
// without regard to (ASCII) case; the first of duplicate sections or keys is the
// one written. A missing key goes after the last non-blank line of its section,
// a missing section at the end of the text. New lines take the text's first
// line end (CR LF when it has none). Bytes are written as they are (GBK).
std::string SetIniKey(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value);

using IniKeyValues = std::vector<std::pair<std::string, std::string>>;

// Sets the keys in the file at `path` (created when missing) in one write: the
// new text goes to a temporary file beside it, which is then renamed over the
// old one, so a failure never leaves a half-written file. Throws KelboError.
void WriteIniKeys(const std::string& path, std::string_view section, const IniKeyValues& keys);

}  // namespace kelbo
