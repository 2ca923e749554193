#include "common/platform.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "tests/common/temp_dir.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using kelbo::platform::AcquireFolderLock;
using kelbo::platform::AcquireSingleInstance;
using kelbo::platform::SplitCommandLine;
using Args = std::vector<std::string>;
using kelbo::test::TempDir;

namespace {

class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

using kelbo::test::ReadFile;

// Polls for a file for up to a minute; ends as soon as it is there.
bool WaitForFile(const fs::path& path) {
    for (int i = 0; i < 600; ++i) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Acquires `name` in a forked child; true when the child got it.
bool ChildAcquires(const std::string& name) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(AcquireSingleInstance(name) ? 0 : 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Execute(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
}

void MakeDatabase(const fs::path& path, const std::string& sql) {
    fs::create_directories(path.parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    Execute(db, sql);
    sqlite3_close(db);
}

}  // namespace

TEST(SplitCommandLine, FollowsTheWindowsRules) {
    const std::vector<std::pair<std::string, Args>> cases = {
        {"", {}},
        {"   \t ", {}},
        {"kelbo|http://up.example.com|KelboIE", {"kelbo|http://up.example.com|KelboIE"}},
        // An unquoted blank splits the hand-off argument.
        {"kelbo|http://up.example.com/a b|Kelbo IE",
         {"kelbo|http://up.example.com/a", "b|Kelbo", "IE"}},
        {"  a   b\tc  ", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"\\\"a", {"\"a"}},                 // \"    -> literal quote
        {"\\\\\"a b\"", {"\\a b"}},         // \\"   -> backslash, quote opens
        {"\\\\\\\"a", {"\\\"a"}},           // \\\"  -> backslash, literal quote
        {"a\\\\b c\\", {"a\\\\b", "c\\"}},  // backslashes without a quote stay
        {"\"a\"\"b\"", {"a\"b"}},           // "" inside quotes is a quote
        {"\"open end", {"open end"}},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(SplitCommandLine(input), expected) << "input: " << input;
    }
}

TEST(SingleInstance, SecondAcquireFailsUntilTheHolderEnds) {
    TempDir runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().string());

    auto first = AcquireSingleInstance("iekelbo");
    ASSERT_TRUE(first);
    EXPECT_FALSE(ChildAcquires("iekelbo"));
    EXPECT_FALSE(AcquireSingleInstance("iekelbo"));
    EXPECT_TRUE(ChildAcquires("vnupdate"));  // another name is independent
    first.reset();
    EXPECT_TRUE(ChildAcquires("iekelbo"));
}

TEST(SingleInstance, KilledHolderNeverBlocksTheNextStart) {
    TempDir runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().string());

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        auto guard = AcquireSingleInstance("iekelbo");
        char byte = guard ? '1' : '0';
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(byte, '1');
    EXPECT_FALSE(AcquireSingleInstance("iekelbo"));

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_TRUE(AcquireSingleInstance("iekelbo"));
}

TEST(SingleInstance, NeverOpensWhatSomeoneElsePutAtTheLockPath) {
    TempDir runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().string());
    // A shared /tmp: a link planted where the lock goes would have us create,
    // open and lock the file it points to.
    const fs::path victim = runtime.Path() / "victim";
    const fs::path lock =
        runtime.Path() / ("kelbo-iekelbo-" + std::to_string(::getuid()) + ".lock");
    fs::create_symlink(victim, lock);
    EXPECT_TRUE(AcquireSingleInstance("iekelbo"));  // starts, without a lock
    EXPECT_FALSE(fs::exists(victim));
    fs::remove(lock);
    ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    EXPECT_TRUE(AcquireSingleInstance("iekelbo"));  // and does not wait on the FIFO
}

TEST(FolderLock, OneHolderAtATimeAndNothingForeignIsOpened) {
    TempDir data;
    const std::string lock = (data.Path() / "kelbo.lock").string();
    auto childLocks = [&lock] {
        const pid_t pid = ::fork();
        if (pid == 0) ::_exit(AcquireFolderLock(lock) ? 0 : 1);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    {
        auto held = AcquireFolderLock(lock);
        ASSERT_TRUE(held);
        EXPECT_FALSE(childLocks());
        EXPECT_EQ(fs::status(lock).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_TRUE(childLocks());

    // A link, FIFO or device there is set aside, and the lock made fresh.
    const fs::path outside = data.Path() / "outside";
    std::ofstream(outside) << "keep";
    fs::remove(lock);
    fs::create_symlink(outside, lock);
    std::string aside;
    auto overLink = AcquireFolderLock(lock, &aside);
    ASSERT_TRUE(overLink);
    EXPECT_TRUE(fs::is_symlink(aside)) << aside;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lock)));
    EXPECT_EQ(ReadFile(outside), "keep");
    EXPECT_FALSE(childLocks()) << "the fresh file is the one locked";
    overLink.reset();

    fs::remove(lock);
    ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    aside.clear();
    auto overFifo = AcquireFolderLock(lock, &aside);
    ASSERT_TRUE(overFifo);
    EXPECT_TRUE(fs::is_fifo(aside));
    EXPECT_FALSE(childLocks());
}

TEST(StartProgram, PassesSplitArgumentsAndWorkingFolder) {
    TempDir dir;
    const fs::path script = dir.Path() / "stand in";
    const fs::path out = dir.Path() / "out.txt";
    const fs::path work = dir.Path() / "work dir";
    fs::create_directories(work);
    {
        std::ofstream s(script);
        s << "#!/bin/sh\n"
          << "{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > \"" << out.string() << ".tmp\"\n"
          << "mv \"" << out.string() << ".tmp\" \"" << out.string() << "\"\n";
    }
    fs::permissions(script, fs::perms::owner_all);

    ASSERT_TRUE(
        kelbo::platform::StartProgram(script.string(), "kelbo|http://a b|\"c d\"", work.string()));
    ASSERT_TRUE(WaitForFile(out));
    EXPECT_EQ(ReadFile(out), work.string() + "\n[kelbo|http://a]\n[b|c d]\n");
}

TEST(StartProgram, ReportsAProgramThatCannotStart) {
    TempDir dir;
    EXPECT_FALSE(kelbo::platform::StartProgram((dir.Path() / "missing").string(), "", ""));
    EXPECT_FALSE(kelbo::platform::StartProgram("/bin/true", "", (dir.Path() / "nowhere").string()));
}

TEST(TypedUrls, NewestFirstFromFirefoxAndChromiumWithoutDuplicates) {
    TempDir home;
    ScopedEnv env("HOME", home.Path().string());
    EXPECT_TRUE(kelbo::platform::TypedUrls().empty());

    // Chromium times count microseconds from 1601; 11644473600 s lie before 1970.
    const long long offset = 11644473600LL * 1000000LL;
    MakeDatabase(home.Path() / ".config/chromium/Default/History",
                 "CREATE TABLE urls(id INTEGER PRIMARY KEY, url TEXT, title TEXT,"
                 " visit_count INTEGER, typed_count INTEGER, last_visit_time INTEGER);"
                 "INSERT INTO urls(url, typed_count, last_visit_time) VALUES"
                 " ('http://chromium-typed.example/', 2, " +
                     std::to_string(offset + 3000) +
                     "),"
                     " ('http://chromium-clicked.example/', 0, " +
                     std::to_string(offset + 9000) +
                     "),"
                     " ('http://both.example/', 1, " +
                     std::to_string(offset + 1000) + ");");
    MakeDatabase(
        home.Path() / ".mozilla/firefox/abcd.default-release/places.sqlite",
        "CREATE TABLE moz_places(id INTEGER PRIMARY KEY, url TEXT, typed INTEGER,"
        " last_visit_date INTEGER);"
        "CREATE TABLE moz_historyvisits(id INTEGER PRIMARY KEY, place_id INTEGER,"
        " visit_date INTEGER, visit_type INTEGER);"
        "INSERT INTO moz_places VALUES (1, 'http://firefox-typed.example/', 1, 4000),"
        " (2, 'http://firefox-link.example/', 0, 8000), (3, 'http://both.example/', 1, 5000),"
        " (4, 'http://typed-visit.example/', 0, 500);"
        "INSERT INTO moz_historyvisits(place_id, visit_date, visit_type) VALUES"
        " (1, 4000, 2), (2, 8000, 1), (3, 5000, 2), (4, 2000, 2), (4, 7000, 1);");
    // A running browser keeps these files open; reading them must leave them alone.
    const auto before = fs::last_write_time(home.Path() / ".config/chromium/Default/History");

    const Args expected = {"http://both.example/", "http://firefox-typed.example/",
                           "http://chromium-typed.example/", "http://typed-visit.example/"};
    EXPECT_EQ(kelbo::platform::TypedUrls(), expected);
    EXPECT_EQ(fs::last_write_time(home.Path() / ".config/chromium/Default/History"), before);
}

TEST(TypedUrls, UnreadableDatabaseIsSkipped) {
    TempDir home;
    ScopedEnv env("HOME", home.Path().string());
    fs::create_directories(home.Path() / ".config/google-chrome/Default");
    std::ofstream(home.Path() / ".config/google-chrome/Default/History") << "not a database";
    MakeDatabase(home.Path() / ".config/chromium/Profile 1/History",
                 "CREATE TABLE urls(url TEXT, typed_count INTEGER, last_visit_time INTEGER);"
                 "INSERT INTO urls VALUES ('http://ok.example/', 1, 1);");
    EXPECT_EQ(kelbo::platform::TypedUrls(), Args{"http://ok.example/"});
}

// A read called off (the browser closing) ends soon, mid-query, and leaves no
// copy of the history behind.
TEST(TypedUrls, ACalledOffReadStopsMidQueryAndLeavesNoCopy) {
    TempDir home;
    TempDir temp;
    ScopedEnv homeEnv("HOME", home.Path().string());
    ScopedEnv tempEnv("TMPDIR", temp.Path().string());
    MakeDatabase(home.Path() / ".config/chromium/Default/History",
                 "CREATE TABLE urls(url TEXT, typed_count INTEGER, last_visit_time INTEGER);"
                 "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 50000)"
                 " INSERT INTO urls SELECT 'http://site' || k || '.example/', 1, k FROM n;");
    ASSERT_EQ(kelbo::platform::TypedUrls().size(), 50000u);

    int asked = 0;
    const auto urls = kelbo::platform::TypedUrls([&asked] { return ++asked < 4; });
    EXPECT_GE(asked, 4);
    EXPECT_LT(urls.size(), 50000u);
    EXPECT_TRUE(kelbo::platform::TypedUrls([] { return false; }).empty());
    EXPECT_TRUE(fs::is_empty(temp.Path()));
}

TEST(ProgramPaths, NameTheRunningExecutable) {
    const std::string folder = kelbo::platform::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(kelbo::platform::ProgramFileName(), "platform_test");
    EXPECT_TRUE(fs::exists(folder + kelbo::platform::ProgramFileName()));
}
