/*
 * Parses INI text into a two-level map of lower-case section and key names, then answers lookups
 * from it. The constructor fills sections_ once. HasKey, ReadString and ReadInteger all go through
 * Find, which lower-cases its arguments as the stored names were lower-cased. ReadInteger hands
 * the text to ParseIniInteger and falls back to the default on any refusal.
 */
#include "common/ini.h"

#include <charconv>
#include <cstdint>

#include "common/text.h"

namespace kelbo {

IniText::IniText(std::string_view text) {
    // Null until the first header, so key lines above every section are dropped.
    std::map<std::string, std::string>* current = nullptr;
    for (const std::string& rawLine : SplitLines(text)) {
        std::string line = Trim(rawLine);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // A header without "]" takes the rest of the line as its name. For "[Net]" close is 4,
            // so substr(1, 3) gives "Net". A repeated header points current at the same map, so
            // duplicate sections merge.
            size_t close = line.find(']');
            std::string name =
                Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            current = &sections_[AsciiLower(name)];
            continue;
        }
        if (current == nullptr) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = AsciiLower(Trim(line.substr(0, eq)));
        if (key.empty()) continue;
        current->emplace(key, Trim(line.substr(eq + 1)));  // emplace keeps the first
    }
}

const std::string* IniText::Find(std::string_view section, std::string_view key) const {
    auto s = sections_.find(AsciiLower(section));
    if (s == sections_.end()) return nullptr;
    auto k = s->second.find(AsciiLower(key));
    if (k == s->second.end()) return nullptr;
    return &k->second;
}

bool IniText::HasKey(std::string_view section, std::string_view key) const {
    return Find(section, key) != nullptr;
}

std::string IniText::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    const std::string* value = Find(section, key);
    return value ? *value : std::string(defaultValue);
}

int IniText::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
    const std::string* text = Find(section, key);
    int value = 0;
    if (text == nullptr || !ParseIniInteger(*text, value)) return defaultValue;
    return value;
}

bool ParseIniInteger(std::string_view text, int& value) {
    bool negative = false;
    std::string_view digits = text;
    // The sign is taken here because from_chars on an unsigned type accepts none, so "--5" fails.
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    int base = 10;
    if (!digits.empty() && digits[0] == '$') {
        base = 16;
        digits.remove_prefix(1);
    } else if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    if (digits.empty()) return false;
    uint64_t magnitude = 0;
    // Parsing into 64 bits lets an out-of-range value be seen and refused below instead of
    // wrapping. Trailing text such as the "a" of decimal "12a" fails the end check.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (ec != std::errc() || end != digits.data() + digits.size()) return false;
    if (base == 16) {
        // Hexadecimal covers the full 32 bits, as "$FFFFFFFF" is -1.
        if (magnitude > 0xFFFFFFFFull) return false;
        // Negated in unsigned arithmetic, which wraps: "-$80000000" is INT_MIN.
        uint32_t bits = static_cast<uint32_t>(magnitude);
        value = static_cast<int32_t>(negative ? 0u - bits : bits);
        return true;
    }
    // The negative limit is one larger, so "-2147483648" is accepted and becomes INT_MIN through
    // the 64-bit negation.
    if (magnitude > (negative ? 2147483648ull : 2147483647ull)) return false;
    value =
        negative ? static_cast<int>(-static_cast<int64_t>(magnitude)) : static_cast<int>(magnitude);
    return true;
}

}  // namespace kelbo
