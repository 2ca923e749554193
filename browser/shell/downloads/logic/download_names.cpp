/*
 * Turns suggested names, page titles and environment answers into download file names and folders.
 * It also formats sizes and progress text and measures download speed. SafeFileName is the common
 * end point: SavedPageFileName passes through it, and NumberedFileName and FreeFileName derive
 * clash-free variants of a name using the same ExtensionStart rule. SpeedMeter holds timestamped
 * byte counts for the speed shown in ProgressText.
 */
#include "browser/shell/downloads/logic/download_names.h"

#include <cstdio>

#include "common/format_characters.h"

namespace kelbo::shell {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxNameBytes = 200;
constexpr int kMaxNumber = 9999;
constexpr int64_t kSpeedWindowMs = 3000;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Where the extension starts ("a.tar.gz" -> ".tar.gz"); npos without one.
size_t ExtensionStart(std::string_view name) {
    const size_t dot = name.rfind('.');
    // A name whose only dot is its first character, such as ".profile", has no extension.
    if (dot == std::string_view::npos || dot == 0) return std::string_view::npos;
    // Checks the part between the last two dots, so "a.tar.gz" keeps ".tar.gz" whole while
    // "a.b.gz" gives ".gz".
    const size_t before = name.rfind('.', dot - 1);
    if (before != std::string_view::npos && before > 0 &&
        name.substr(before, dot - before) == ".tar") {
        return before;
    }
    return dot;
}

// Cuts `text` to at most `bytes` without splitting a UTF-8 character. A
// character is at most 4 bytes: longer runs of continuation bytes are no
// UTF-8 and are cut where they stand, so the cut never eats the whole text.
std::string_view CutUtf8(std::string_view text, size_t bytes) {
    if (text.size() <= bytes) return text;
    size_t end = bytes;
    while (end > 0 && bytes - end < 3 && IsContinuationByte(text[end])) --end;
    // If the step back found no lead byte within three bytes, the cut stays at `bytes` so the text
    // is not emptied.
    if (IsContinuationByte(text[end])) end = bytes;
    return text.substr(0, end);
}

}  // namespace

fs::path ChooseDownloadFolder(std::string_view environmentValue, std::string_view xdgUserDirAnswer,
                              const fs::path& home) {
    // Trailing separators are dropped, so "/data/dl/" becomes "/data/dl"; the root path stays as
    // it is.
    const auto normal = [](const fs::path& path) {
        fs::path result = path.lexically_normal();
        if (!result.has_filename() && result != result.root_path()) result = result.parent_path();
        return result;
    };
    const fs::path configured(environmentValue);
    // An absolute configured value wins; a relative or empty one falls through to the answer.
    if (configured.is_absolute()) return normal(configured);
    std::string_view answer = xdgUserDirAnswer;
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
        answer.remove_suffix(1);
    const fs::path answered(answer);
    // An answer that equals the home folder is not used; the result is then home's Downloads
    // subfolder.
    if (answered.is_absolute() && normal(answered) != normal(home)) return normal(answered);
    return normal(home) / "Downloads";
}

std::string SafeFileName(std::string_view suggestedText) {
    // Invisible characters could make the name read as another ("exe.jpg").
    const std::string visible = WithoutInvisibleCharacters(suggestedText);
    std::string_view suggested = visible;
    const size_t slash = suggested.find_last_of("/\\");
    // Only the part after the last slash or backslash is kept, so "a/b\\c.txt" gives "c.txt".
    if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
    std::string name;
    for (char c : suggested) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes and DEL become underscores; all other bytes, including UTF-8 sequences,
        // pass unchanged.
        name += (byte < 0x20 || byte == 0x7F) ? '_' : c;
    }
    // Leading dots would hide the file; trailing dots and blanks confuse other systems.
    const size_t first = name.find_first_not_of(". ");
    // A name made only of dots and blanks becomes "download".
    if (first == std::string::npos) return "download";
    name.erase(0, first);
    name.erase(name.find_last_not_of(". ") + 1);
    if (name.size() > kMaxNameBytes) {
        const size_t dot = ExtensionStart(name);
        const std::string extension =
            (dot != std::string::npos && name.size() - dot <= kMaxNameBytes / 4) ? name.substr(dot)
                                                                                 : std::string();
        const std::string_view stem(name.data(), name.size() - extension.size());
        name = std::string(CutUtf8(stem, kMaxNameBytes - extension.size())) + extension;
    }
    return name;
}

std::string SavedPageFileName(std::string_view title, std::string_view host) {
    const auto blank = [](std::string_view text) {
        return text.find_first_not_of(" \t\r\n.") == std::string_view::npos;
    };
    // Falls back from title to host to "page" when a text is empty or only dots and whitespace.
    std::string stem(!blank(title) ? title : !blank(host) ? host : "page");
    // A title is no path: "A/B" names one file.
    for (char& c : stem) {
        if (c == '/' || c == '\\') c = '_';
    }
    // The extension is kept when a long title is cut.
    return SafeFileName(stem + ".mhtml");
}

std::string NumberedFileName(std::string_view name, int number) {
    const size_t dot = ExtensionStart(name);
    const std::string_view stem = name.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot);
    // Example: ("a.tar.gz", 2) gives "a (2).tar.gz", and ("notes", 1) gives "notes (1)".
    return std::string(stem) + " (" + std::to_string(number) + ")" + std::string(extension);
}

std::optional<std::string> FreeFileName(std::string_view name,
                                        const std::function<bool(const std::string&)>& taken) {
    if (!taken(std::string(name))) return std::string(name);
    // The free name is tried as given first, then with numbers 1 through 9999. With every
    // candidate taken, the result is empty.
    for (int number = 1; number <= kMaxNumber; ++number) {
        std::string candidate = NumberedFileName(name, number);
        if (!taken(candidate)) return candidate;
    }
    return std::nullopt;
}

std::string PartialFileName(std::string_view finalName) { return std::string(finalName) + ".part"; }

std::string ByteSizeText(int64_t bytes) {
    // Example: 1536 gives "1.5 KB", 20480 gives "20 KB", and anything past the TB range stays in
    // TB.
    if (bytes < 1024) return std::to_string(bytes) + " B";
    const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, units[unit]);
    return text;
}

std::string ProgressText(int64_t received, int64_t total, int64_t bytesPerSecond) {
    std::string text = ByteSizeText(received);
    if (total > 0) text += " / " + ByteSizeText(total);
    return text + ", " + ByteSizeText(bytesPerSecond) + "/s";
}

void SpeedMeter::Add(int64_t milliseconds, int64_t receivedBytes) {
    samples_.push_back({milliseconds, receivedBytes});
    // At least two samples are always kept, so a speed remains even after a pause longer than the
    // window. Otherwise, samples older than 3 seconds before the newest are dropped.
    while (samples_.size() > 2 && samples_.front().milliseconds < milliseconds - kSpeedWindowMs) {
        samples_.pop_front();
    }
}

int64_t SpeedMeter::BytesPerSecond() const {
    if (samples_.size() < 2) return 0;
    const int64_t elapsed = samples_.back().milliseconds - samples_.front().milliseconds;
    if (elapsed <= 0) return 0;
    // Byte difference over time span. Example: 0 bytes at 0 ms and 500000 bytes at 2000 ms give
    // 250000 bytes per second.
    return (samples_.back().bytes - samples_.front().bytes) * 1000 / elapsed;
}

}  // namespace kelbo::shell
