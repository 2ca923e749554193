/*
 * Finds the crash reports an earlier run left in a folder, then shows, sends or drops them on the
 * user's answer. CollectCrashReports parses each file with the report extension and removes any
 * that throws while being read or parsed. It sorts the rest oldest first and removes all but the
 * newest kMaxKeptCrashReports. ReportsShown, SendCrashReports and DropCrashReports then work only
 * from the returned paths and texts and never read the folder again. Every removal adds a line to
 * a log vector that the caller receives.
 */
#include "browser/shell/crash_offer/logic/crash_reports.h"

#include <algorithm>
#include <filesystem>

#include "common/crash_report.h"
#include "common/error.h"
#include "common/files.h"

namespace kelbo::shell {
namespace {

namespace fs = std::filesystem;

// Removes `path`, saying why in the log.
void Remove(const std::string& path, const std::string& why, std::vector<std::string>& log) {
    // The error_code overload never throws, so a failed removal appears in the log line's
    // parenthesis instead of leaving the caller's loop.
    std::error_code error;
    fs::remove(path, error);
    log.push_back("crash report " + path + " removed: " + why +
                  (error ? " (could not remove it: " + error.message() + ")" : ""));
}

}  // namespace

PendingReports CollectCrashReports(const std::string& folder) {
    PendingReports pending;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    // A missing or unreadable folder gives an empty PendingReports with no log lines.
    if (error) return pending;  // no crash yet
    // increment(error) is used rather than ++ so that an error while advancing ends the loop at
    // the break below instead of throwing; the reports read so far are kept.
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) break;
        const fs::path& path = entries->path();
        if (path.extension() != crash::kReportExtension) continue;
        try {
            std::string text = ReadWholeFile(path.string(), crash::kMaxReportBytes);
            const crash::Report report = crash::ParseReport(text);
            // The file text is kept as read, so what is shown and what is posted are the same
            // bytes; only the time is taken from the parsed report.
            pending.reports.push_back({path.string(), std::move(text), report.time});
        } catch (const KelboError& e) {
            Remove(path.string(), e.what(), pending.logLines);
        }
    }
    std::sort(pending.reports.begin(), pending.reports.end(),
              [](const PendingReport& a, const PendingReport& b) {
                  // Equal times fall back to the path, so the order, and with it which reports go
                  // past the limit, is the same on every run.
                  return a.time != b.time ? a.time < b.time : a.path < b.path;
              });
    // With 13 reports and a limit of 10, excess is 3: the first three of the sorted list, the
    // oldest, are removed from disk and then erased from the list.
    if (pending.reports.size() > kMaxKeptCrashReports) {
        const auto excess =
            static_cast<std::ptrdiff_t>(pending.reports.size() - kMaxKeptCrashReports);
        for (auto it = pending.reports.begin(); it != pending.reports.begin() + excess; ++it) {
            Remove(it->path, "more than " + std::to_string(kMaxKeptCrashReports) + " kept",
                   pending.logLines);
        }
        pending.reports.erase(pending.reports.begin(), pending.reports.begin() + excess);
    }
    return pending;
}

std::string ReportsShown(const PendingReports& pending) {
    std::string shown;
    for (const PendingReport& report : pending.reports) {
        // Reports are joined by single newlines; an empty list gives an empty string.
        if (!shown.empty()) shown += "\n";
        shown += report.text;
    }
    return shown;
}

std::vector<std::string> SendCrashReports(const PendingReports& pending,
                                          const std::function<void(const std::string&)>& post) {
    std::vector<std::string> log;
    for (const PendingReport& report : pending.reports) {
        try {
            // A report is removed only after post returns; one whose post throws a std::exception
            // stays on disk for the next collection.
            post(report.text);
        } catch (const std::exception& e) {
            log.push_back("crash report " + report.path + " not sent, kept for later: " + e.what());
            continue;
        }
        Remove(report.path, "sent", log);
    }
    return log;
}

std::vector<std::string> DropCrashReports(const PendingReports& pending) {
    std::vector<std::string> log;
    for (const PendingReport& report : pending.reports) {
        Remove(report.path, "the user chose not to send it", log);
    }
    return log;
}

}  // namespace kelbo::shell
