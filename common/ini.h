#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kelbo {

// INI text read from memory with the rules of Windows profile files: section
// and key names match without regard to (ASCII) case, blanks around names and
// values are dropped, the first of duplicate keys wins, ";" starts a comment
// line, lines outside any section are ignored, and CR LF, LF or CR end lines.
class IniText {
  public:
    IniText() = default;
    explicit IniText(std::string_view text);

    bool HasKey(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue = {}) const;
    // Integer in decimal, or hexadecimal with "$" or "0x" prefix; anything else
    // (or out of 32-bit range) gives the default.
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;

  private:
    const std::string* Find(std::string_view section, std::string_view key) const;

    // lower-case section -> lower-case key -> value
    std::map<std::string, std::map<std::string, std::string>> sections_;
};

// Parses an integer as the configuration files write it: decimal with optional
// sign, or hexadecimal with "$" or "0x"/"0X". Returns false for anything else.
bool ParseIniInteger(std::string_view text, int& value);

}  // namespace kelbo
