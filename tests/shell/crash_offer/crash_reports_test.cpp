/*
 * CollectCrashReports reads the .crash files of a folder, deletes the ones too big or without a
 * signal, logs why, and returns the others oldest first by their time line. SendCrashReports posts
 * each one through the given callback, deletes the ones that went, and keeps the ones that failed.
 * DropCrashReports deletes the collected files without sending.
 */
#include "browser/shell/crash_offer/logic/crash_reports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "tests/common/temp_dir.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using kelbo::test::TempDir;
using kelbo::test::WriteFile;
using namespace kelbo::shell;

namespace {

// This is a minimal valid report; its time line alone decides the order.
std::string Report(int time) {
    return "KelboIE crash report 1\nprogram KelboIE\ntime " + std::to_string(time) +
           "\nsignal 6 SIGABRT\nend\n";
}

// A log line matches when it contains the text anywhere.
bool Says(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

TEST(CrashReports, ReadingRemovesWhatCannotBeSentAndLeavesOtherFiles) {
    TempDir folder;
    WriteFile(folder.Path() / "a.crash", Report(20));
    // "b" has the earlier time, so it comes first even though "a" sorts first by name.
    WriteFile(folder.Path() / "b.crash", Report(10));
    // 256 × 1024 bytes is 262144, so this report is over the limit by its own text.
    WriteFile(folder.Path() / "big.crash", Report(30) + std::string(256 * 1024, 'x'));
    // This one stops before its signal line, so it counts as junk.
    WriteFile(folder.Path() / "junk.crash", "KelboIE crash report 1\nprogram KelboIE\n");
    WriteFile(folder.Path() / "notes.txt", "not a report");

    const PendingReports pending = CollectCrashReports(folder.Path().string());
    ASSERT_EQ(pending.reports.size(), 2u);
    EXPECT_EQ(pending.reports[0].text, Report(10));  // oldest first
    EXPECT_EQ(pending.reports[1].text, Report(20));
    EXPECT_EQ(ReportsShown(pending), Report(10) + "\n" + Report(20));
    EXPECT_FALSE(fs::exists(folder.Path() / "big.crash"));
    EXPECT_FALSE(fs::exists(folder.Path() / "junk.crash"));
    EXPECT_TRUE(fs::exists(folder.Path() / "notes.txt"));
    EXPECT_EQ(pending.logLines.size(), 2u);
    EXPECT_TRUE(Says(pending.logLines, "more than the 262144 allowed"));
    EXPECT_TRUE(Says(pending.logLines, "junk.crash removed: crash report without its signal"));

    // A folder that does not exist gives no reports and no exception.
    EXPECT_TRUE(CollectCrashReports((folder.Path() / "missing").string()).reports.empty());
}

TEST(CrashReports, AReportThatFailedToGoStaysForTheNextStart) {
    TempDir folder;
    WriteFile(folder.Path() / "a.crash", Report(10));
    WriteFile(folder.Path() / "b.crash", Report(20));
    const PendingReports pending = CollectCrashReports(folder.Path().string());
    std::vector<std::string> posted;
    // The post of "b" throws; the error's message is logged, and "b"'s file stays.
    const std::vector<std::string> log = SendCrashReports(pending, [&](const std::string& text) {
        if (text == Report(20)) throw std::runtime_error("no connection");
        posted.push_back(text);
    });
    EXPECT_EQ(posted, std::vector<std::string>{Report(10)});
    EXPECT_FALSE(fs::exists(folder.Path() / "a.crash"));
    EXPECT_TRUE(fs::exists(folder.Path() / "b.crash"));
    EXPECT_TRUE(Says(log, "b.crash not sent, kept for later: no connection"));

    // On the next start, "b" is collected again, and dropping it deletes its file.
    DropCrashReports(CollectCrashReports(folder.Path().string()));
    EXPECT_FALSE(fs::exists(folder.Path() / "b.crash"));
}

}  // namespace
