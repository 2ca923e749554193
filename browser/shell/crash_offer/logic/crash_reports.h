#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The reports earlier crashes of KelboIE and renova left in the crash folder,
// as the next start finds, offers, sends or drops them.
namespace kelbo::shell {

// The newest this many are kept; older ones go as the folder is read.
inline constexpr size_t kMaxKeptCrashReports = 10;

struct PendingReport {
    std::string path;
    std::string text;  // exactly what would be sent
    int64_t time = 0;
};

struct PendingReports {
    std::vector<PendingReport> reports;  // oldest first
    std::vector<std::string> logLines;   // each report removed while reading, and why
};

// Reads every report in `folder` (none when it is missing). An unreadable,
// oversized or malformed report is removed, and so are the oldest past the
// limit; each removal leaves a log line.
PendingReports CollectCrashReports(const std::string& folder);

// What "view" shows: every report that would be sent, one after the other.
std::string ReportsShown(const PendingReports& pending);

// Posts each report with `post` (which throws on failure) and removes the
// ones that went; a report that failed stays for the next start. Returns the
// log lines.
std::vector<std::string> SendCrashReports(const PendingReports& pending,
                                          const std::function<void(const std::string&)>& post);

// The user said no: the reports go without being sent.
std::vector<std::string> DropCrashReports(const PendingReports& pending);

}  // namespace kelbo::shell
