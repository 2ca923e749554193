#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A crash report as the crash handler writes it: plain text, one "key value"
// line each, so the user can read what would be sent. Reports come back from
// disk and from the network (the operator's side), so the reader is bounded.
namespace kelbo::crash {

// The first line of every report.
inline constexpr std::string_view kReportHeader = "KelboIE crash report 1";
// A report larger than this is not read (nor sent).
inline constexpr uint64_t kMaxReportBytes = 256 * 1024;
inline constexpr size_t kMaxFrames = 256;
inline constexpr size_t kMaxModules = 1024;
inline constexpr size_t kMaxLogLines = 200;
inline constexpr size_t kMaxLineBytes = 4096;
// Build ids are hex of at most this many bytes (GNU ld writes 20).
inline constexpr size_t kMaxBuildIdBytes = 64;
// The file name every report ends with in the crash folder.
inline constexpr std::string_view kReportExtension = ".crash";

struct Frame {
    uint64_t pc = 0;
    std::string module;   // file name of the module, empty when unknown
    uint64_t offset = 0;  // from the module's load address; the pc when unknown
    std::string buildId;  // lower-case hex, empty when unknown
};

struct Module {
    uint64_t base = 0;
    std::string buildId;  // lower-case hex, empty when the module has none
    std::string name;
};

struct Report {
    std::string program;
    std::string version;
    std::string release;
    int64_t time = 0;  // seconds since 1970, UTC
    int64_t pid = 0;
    int64_t thread = 0;
    int signal = 0;
    std::string signalName;
    int code = 0;
    uint64_t address = 0;  // the faulting address
    std::vector<Frame> frames;
    std::vector<Module> modules;
    std::vector<std::string> logLines;
    // False when the report ends before its "end" line (the handler died while writing it).
    bool complete = false;
};

// Reads a report; throws KelboError saying what is wrong when the text is too
// large, lacks the header or the signal, or has a malformed or excess line.
// Lines of unknown keys are skipped.
Report ParseReport(std::string_view text);

}  // namespace kelbo::crash
