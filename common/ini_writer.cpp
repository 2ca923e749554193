#include "common/ini_writer.h"

#include <sys/stat.h>

#include <optional>

#include "common/files.h"
#include "common/text.h"

namespace kelbo {
namespace {

struct Line {
    std::string content;
    std::string end;  // "\r\n", "\n", "\r" or "" for a last line without one
};

std::vector<Line> SplitKeepingEnds(std::string_view text) {
    std::vector<Line> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t stop = text.find_first_of("\r\n", start);
        if (stop == std::string_view::npos) {
            lines.push_back({std::string(text.substr(start)), ""});
            break;
        }
        size_t endLength =
            (text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n') ? 2 : 1;
        lines.push_back({std::string(text.substr(start, stop - start)),
                         std::string(text.substr(stop, endLength))});
        start = stop + endLength;
    }
    return lines;
}

// The section name of a header line, read as IniText reads it.
std::optional<std::string> SectionOf(const std::string& trimmed) {
    if (trimmed.empty() || trimmed[0] != '[') return std::nullopt;
    size_t close = trimmed.find(']');
    return AsciiLower(
        Trim(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
}

// The key name of a key line, lower case; empty for anything else.
std::string KeyOf(const std::string& trimmed) {
    if (trimmed.empty() || trimmed[0] == ';') return {};
    size_t eq = trimmed.find('=');
    if (eq == std::string::npos) return {};
    return AsciiLower(Trim(trimmed.substr(0, eq)));
}

}  // namespace

std::string SetIniKey(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value) {
    std::vector<Line> lines = SplitKeepingEnds(text);
    const std::string wantedSection = AsciiLower(Trim(section));
    const std::string wantedKey = AsciiLower(Trim(key));
    const std::string eol = lines.empty() || lines[0].end.empty() ? "\r\n" : lines[0].end;

    bool inSection = false;
    std::optional<size_t> lastOfFirstSection;  // last non-blank line of the first match
    bool firstSectionClosed = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string trimmed = Trim(lines[i].content);
        if (auto name = SectionOf(trimmed)) {
            if (inSection) firstSectionClosed = true;
            inSection = *name == wantedSection;
            if (inSection && !lastOfFirstSection) lastOfFirstSection = i;
            continue;
        }
        if (!inSection) continue;
        if (KeyOf(trimmed) == wantedKey) {
            std::string& content = lines[i].content;
            content = content.substr(0, content.find('=') + 1) + std::string(value);
            std::string out;
            for (const Line& line : lines) out += line.content + line.end;
            return out;
        }
        if (!firstSectionClosed && !trimmed.empty()) lastOfFirstSection = i;
    }

    // Built by appending: "[" + std::string(...) makes GCC 12 at -O3 warn of an
    // overlapping copy (-Wrestrict) that cannot happen.
    std::string newKey;
    newKey.append(key).append("=").append(value).append(eol);
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        bool insertHere = lastOfFirstSection && *lastOfFirstSection == i;
        bool appendAfterText = !lastOfFirstSection && i + 1 == lines.size();
        out += lines[i].content;
        // A last line without a line end gets one only when something follows it.
        out += lines[i].end.empty() && (insertHere || appendAfterText) ? eol : lines[i].end;
        if (insertHere) out += newKey;
    }
    if (!lastOfFirstSection) out.append("[").append(section).append("]").append(eol).append(newKey);
    return out;
}

void WriteIniKeys(const std::string& path, std::string_view section, const IniKeyValues& keys) {
    struct stat info {};
    bool exists = ::stat(path.c_str(), &info) == 0;
    std::string text = exists ? ReadWholeFile(path) : std::string();
    for (const auto& [key, value] : keys) text = SetIniKey(text, section, key, value);
    WriteFileAtomically(path, text);
    if (exists) ::chmod(path.c_str(), info.st_mode & 07777);
}

}  // namespace kelbo
