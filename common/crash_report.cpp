/*
 * Reads the text the Linux crash handler writes back into a Report. ParseReport splits the text
 * into lines, checks the header on the first line, then takes each line's key with NextWord and
 * its fields with LineReader, which throws KelboError with the line number on any malformed field.
 * The total size, the line length and the counts of frames, modules and log lines are all held to
 * the limits in crash_report.h, so text from disk or the network cannot grow a report without
 * bound. Lines after "end" are refused.
 */
#include "common/crash_report.h"

#include <charconv>

#include "common/error.h"

namespace kelbo::crash {
namespace {

// Every parse failure passes through here, so each message carries the 1-based line number.
[[noreturn]] void Refuse(size_t lineNumber, const std::string& what) {
    throw KelboError("crash report line " + std::to_string(lineNumber) + ": " + what);
}

// Splits off the first blank-separated word of `rest`.
std::string_view NextWord(std::string_view& rest) {
    // Skips leading blanks; the word ends at the next blank, which is consumed: "  0x10 foo" gives
    // "0x10" and leaves "foo". An empty or all-blank rest gives an empty word and an empty rest.
    const size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    const size_t end = rest.find(' ');
    std::string_view word = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    return word;
}

template <typename T>
std::optional<T> ParseNumber(std::string_view word, int base) {
    if (base == 16) {
        // Hex words need the "0x" that Out::Hex writes; "0x" alone leaves an empty word, which is
        // refused.
        if (!word.starts_with("0x")) return std::nullopt;
        word.remove_prefix(2);
    }
    T value{};
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    // An empty word, an out-of-range value or trailing characters all fail: "12x" stops at 'x' and
    // is refused.
    if (word.empty() || error != std::errc() || end != word.data() + word.size()) {
        return std::nullopt;
    }
    return value;
}

// number is only used in messages; rest holds the line's unread fields and shrinks as each field
// is read.
struct LineReader {
    size_t number = 0;
    std::string_view rest;

    template <typename T>
    T Decimal() {
        const std::string_view word = NextWord(rest);
        const auto value = ParseNumber<T>(word, 10);
        if (!value) Refuse(number, "not a number: " + std::string(word));
        return *value;
    }
    uint64_t Hex() {
        const std::string_view word = NextWord(rest);
        const auto value = ParseNumber<uint64_t>(word, 16);
        if (!value) Refuse(number, "not a 0x number: " + std::string(word));
        return *value;
    }
    // "-" stands for an empty field.
    std::string Word() {
        const std::string_view word = NextWord(rest);
        if (word.empty()) Refuse(number, "a field is missing");
        return word == "-" ? std::string() : std::string(word);
    }
    std::string BuildId() {
        std::string id = Word();
        // The id must have an even length, at most 128 characters, in lower-case hex only.
        if (id.size() > 2 * kMaxBuildIdBytes || id.size() % 2 != 0 ||
            id.find_first_not_of("0123456789abcdef") != std::string::npos) {
            // The message quotes at most 128 characters of the field, however long it is.
            Refuse(number, "not a build id: " + id.substr(0, 2 * kMaxBuildIdBytes));
        }
        return id;
    }
    // What is left, blanks included (a module's name, a log line).
    std::string Rest() const { return std::string(rest); }
    void End() const {
        // Trailing blanks are allowed; any other leftover word is refused.
        if (rest.find_first_not_of(' ') != std::string_view::npos) {
            Refuse(number, "more fields than expected");
        }
    }
};

}  // namespace

Report ParseReport(std::string_view text) {
    // Checked before any line is split.
    if (text.size() > kMaxReportBytes) {
        throw KelboError("crash report larger than " + std::to_string(kMaxReportBytes) + " bytes");
    }
    Report report;
    bool sawSignal = false;
    size_t lineNumber = 0;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // A final line without a newline is still read, and a trailing newline adds no empty line;
        // an empty line in the middle has an empty key and is skipped.
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        ++lineNumber;
        if (line.size() > kMaxLineBytes) Refuse(lineNumber, "line too long");
        if (lineNumber == 1) {
            if (line != kReportHeader) throw KelboError("not a crash report");
            continue;
        }
        if (report.complete) Refuse(lineNumber, "text after the end");
        LineReader in{lineNumber, line};
        const std::string_view key = NextWord(in.rest);
        if (key == "program") {
            report.program = in.Word();
        } else if (key == "version") {
            // The continue skips End(), since Rest already took the whole line.
            report.version = in.Rest();
            continue;
        } else if (key == "release") {
            report.release = in.Rest();
            continue;
        } else if (key == "time") {
            report.time = in.Decimal<int64_t>();
        } else if (key == "pid") {
            report.pid = in.Decimal<int64_t>();
        } else if (key == "thread") {
            report.thread = in.Decimal<int64_t>();
        } else if (key == "signal") {
            report.signal = in.Decimal<int>();
            report.signalName = in.Word();
            sawSignal = true;
        } else if (key == "code") {
            report.code = in.Decimal<int>();
        } else if (key == "address") {
            report.address = in.Hex();
        } else if (key == "frame") {
            if (report.frames.size() == kMaxFrames) Refuse(lineNumber, "too many frames");
            // Frame indices must run 0, 1, 2, … with no gap or repeat.
            if (in.Decimal<size_t>() != report.frames.size()) {
                Refuse(lineNumber, "frames out of order");
            }
            Frame frame;
            frame.pc = in.Hex();
            frame.module = in.Word();
            frame.offset = in.Hex();
            frame.buildId = in.BuildId();
            report.frames.push_back(std::move(frame));
        } else if (key == "module") {
            if (report.modules.size() == kMaxModules) Refuse(lineNumber, "too many modules");
            Module module;
            module.base = in.Hex();
            module.buildId = in.BuildId();
            module.name = in.Rest();
            // A line holding only "module BASE BUILDID" is refused.
            if (module.name.empty()) Refuse(lineNumber, "a module without a name");
            report.modules.push_back(std::move(module));
            continue;
        } else if (key == "log") {
            if (report.logLines.size() == kMaxLogLines) Refuse(lineNumber, "too many log lines");
            report.logLines.push_back(in.Rest());
            continue;
        } else if (key == "end") {
            report.complete = true;
        } else {
            continue;  // a later writer's field
        }
        in.End();
    }
    // Only empty text gets here with no lines read.
    if (lineNumber == 0) throw KelboError("not a crash report");
    // The signal line is the only required field; all other fields keep their defaults when
    // absent, and a report without "end" is still returned, with complete false.
    if (!sawSignal) throw KelboError("crash report without its signal");
    return report;
}

}  // namespace kelbo::crash
