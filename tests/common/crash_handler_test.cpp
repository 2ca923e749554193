// Processes that crash on purpose leave a report that reads back and
// symbolizes to the crashing function.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/crash_report.h"
#include "tests/common/temp_dir.h"
#include "tests/support/files.h"
#include "tools/kelbo-tool/cli.h"

// Declared so that posix_spawn can hand the child this process's own environment.
extern char** environ;

namespace fs = std::filesystem;
using kelbo::test::ReadFile;
using kelbo::test::TempDir;
using kelbo::test::WriteFile;

namespace {

// How the child ended and what it said on standard error.
struct Ending {
    // Holds the WTERMSIG number only when the child was killed by a signal. A normal exit, even
    // the child's exit codes 2 or 3 for bad arguments or no handler, leaves 0.
    int signal = 0;  // 0: it exited
    std::string errors;
};

// Spawns the crash_child program with its standard error (descriptor 2) opened on errorsFile,
// created or truncated with mode 0600. It waits for the child to end, then reads that file back. A
// LOG argument is always passed, even for a log file that does not exist.
Ending RunChild(const std::string& mode, const fs::path& folder, const fs::path& log,
                const fs::path& errorsFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> words = {KELBO_CRASH_CHILD, mode, folder.string(), log.string()};
    std::vector<char*> argv;
    // The char pointers point into the strings in words, which outlive the spawn. execve-style
    // argv must end with a null pointer.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start the crashing child");
    int status = 0;
    // Blocks until the child has ended, so the errors file is complete when it is read below.
    waitpid(child, &status, 0);
    return {WIFSIGNALED(status) ? WTERMSIG(status) : 0, ReadFile(errorsFile)};
}

// The error_code overload turns a folder that is missing or cannot be read into an empty list
// instead of an exception. The caller's size check then fails with the child's stderr attached.
std::vector<fs::path> ReportsIn(const fs::path& folder) {
    std::vector<fs::path> reports;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() == kelbo::crash::kReportExtension) {
            reports.push_back(entry.path());
        }
    }
    return reports;
}

// Runs the tool in-process as its command line would run it. A nonzero exit records a test failure
// with the tool's stderr, but the output is still returned.
std::string Symbolize(const fs::path& report, const fs::path& symbols) {
    std::ostringstream out, err;
    const int exit = kelbo::tool::RunTool(
        {"symbolize", "--symbols", symbols.string(), report.string()}, out, err);
    EXPECT_EQ(exit, 0) << err.str();
    return out.str();
}

// The log the report's last lines come from: more lines than it takes.
std::string LogOf(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += "2026-01-01 00:00:00.000 warning kelbo.browser: line " + std::to_string(i) + "\n";
    return text;
}

// mode is the child's first argument, signal the one it should die of, and function the name the
// symbolized report must contain.
struct CrashCase {
    const char* mode;
    int signal;
    const char* function;
};

class CrashingChild : public testing::TestWithParam<CrashCase> {};

TEST_P(CrashingChild, LeavesAReportThatNamesTheCrashingFunction) {
    const CrashCase& crash = GetParam();
    TempDir temp;
    const fs::path folder = temp.Path() / "data" / "crashes";
    const fs::path log = temp.Path() / "data" / "kelbo.log";
    WriteFile(log, LogOf(100));
    const Ending ending = RunChild(crash.mode, folder, log, temp.Path() / "stderr.txt");
    EXPECT_EQ(ending.signal, crash.signal) << ending.errors;

    const std::vector<fs::path> reports = ReportsIn(folder);
    ASSERT_EQ(reports.size(), 1u) << ending.errors;
    // The child's stderr must name the path of the report it wrote.
    EXPECT_NE(ending.errors.find(reports[0].string()), std::string::npos) << ending.errors;
    // The handler creates the crashes folder itself, owner-only (0700), and the report owner read
    // and write only (0600).
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(reports[0]).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    const kelbo::crash::Report report = kelbo::crash::ParseReport(ReadFile(reports[0]));
    EXPECT_TRUE(report.complete);
    EXPECT_EQ(report.program, "crash_child");
    EXPECT_EQ(report.version, "1.0");
    EXPECT_EQ(report.release, "test release 7");
    EXPECT_EQ(report.signal, crash.signal);
    ASSERT_FALSE(report.frames.empty());
    bool childListed = false;
    for (const kelbo::crash::Module& module : report.modules) {
        // The last module named crash_child decides the result, and it counts only if it carries a
        // build id.
        if (module.name == "crash_child") childListed = !module.buildId.empty();
    }
    EXPECT_TRUE(childListed);
    // Frame 0 either has both a module and a build id or neither.
    EXPECT_EQ(report.frames[0].buildId.empty(), report.frames[0].module.empty());
    // The log's last 40 lines, the first ones cut.
    ASSERT_EQ(report.logLines.size(), 40u);
    EXPECT_EQ(report.logLines.back(), "2026-01-01 00:00:00.000 warning kelbo.browser: line 99");
    EXPECT_EQ(report.logLines.front(), "2026-01-01 00:00:00.000 warning kelbo.browser: line 60");

    // The operator's side: the program beside nothing else, found by build id.
    const fs::path symbols = temp.Path() / "symbols";
    fs::create_directories(symbols);
    // Copying under another name means the symbolizer can only match the program by its build id,
    // not by its file name.
    fs::copy_file(KELBO_CRASH_CHILD, symbols / "renamed-program");
    const std::string named = Symbolize(reports[0], symbols);
    EXPECT_NE(named.find(crash.function), std::string::npos) << named;
    // Besides the function name, the output must show the module-plus-offset form.
    EXPECT_NE(named.find("crash_child+0x"), std::string::npos) << named;
}

INSTANTIATE_TEST_SUITE_P(
    Crashes, CrashingChild,
    testing::Values(CrashCase{"null-write", SIGSEGV, "CrashByNullWrite"},
                    CrashCase{"abort", SIGABRT, "CrashByAbort"},
                    CrashCase{"stack-overflow", SIGSEGV, "CrashByStackOverflow"},
                    CrashCase{"second-thread", SIGSEGV, "CrashInWorkerThread"}),
    [](const testing::TestParamInfo<CrashCase>& info) {
        // Test names allow only letters, digits and underscores, so "stack-overflow" becomes
        // "stack_overflow".
        std::string name = info.param.mode;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// The worker thread's null write should report fault address 0 and a thread id other than the
// process id. Its log path "no.log" is never created, so the report carries no log lines.
TEST(CrashHandler, NullWriteNamesTheFaultingAddressAndThread) {
    TempDir temp;
    const fs::path folder = temp.Path() / "crashes";
    RunChild("second-thread", folder, temp.Path() / "no.log", temp.Path() / "stderr.txt");
    const std::vector<fs::path> reports = ReportsIn(folder);
    ASSERT_EQ(reports.size(), 1u);
    const kelbo::crash::Report report = kelbo::crash::ParseReport(ReadFile(reports[0]));
    EXPECT_EQ(report.address, 0u);
    EXPECT_EQ(report.signalName, "SIGSEGV");
    EXPECT_NE(report.thread, report.pid);  // the worker's, not the main thread's
    EXPECT_TRUE(report.logLines.empty());
}

TEST(CrashHandler, AFolderThatCannotBeWrittenLeavesTheReportOnStandardErrorOnly) {
    TempDir temp;
    // A file where a folder would have to be: no one, root included, can write there.
    WriteFile(temp.Path() / "data", "not a folder");
    // The parent "data" is a regular file, so the crashes folder cannot be created under it.
    const fs::path folder = temp.Path() / "data" / "crashes";
    const fs::path log = temp.Path() / "kelbo.log";
    WriteFile(log, LogOf(3));
    const Ending ending = RunChild("null-write", folder, log, temp.Path() / "stderr.txt");
    EXPECT_EQ(ending.signal, SIGSEGV);
    // 12 is the length of "not a folder": the handler left the blocking file untouched.
    EXPECT_EQ(fs::file_size(temp.Path() / "data"), 12u);
    // Other text may come before the report on stderr, so parsing starts at its header.
    const size_t header = ending.errors.find(kelbo::crash::kReportHeader);
    ASSERT_NE(header, std::string::npos) << ending.errors;
    const kelbo::crash::Report report =
        kelbo::crash::ParseReport(std::string_view(ending.errors).substr(header));
    EXPECT_TRUE(report.complete);
    // A log of 3 lines, fewer than the 40 taken, is copied whole.
    EXPECT_EQ(report.logLines.size(), 3u);
}

}  // namespace
