// KelboIE as a process: its own program folder with st.dat, a loopback server
// for the update check and the first page, the web engine offscreen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "browser/store/database.h"
#include "browser/store/sqlite.h"
#include "common/crash_report.h"
#include "tests/common/loopback.h"
#include "tests/common/temp_dir.h"
#include "tests/support/files.h"
#include "tools/kelbo-tool/cli.h"

namespace fs = std::filesystem;
using kelbo::test::TempDir;
using kelbo::test::TestServer;

namespace {

constexpr int kWaitMs = 90000;  // generous; every wait ends as soon as it can

using kelbo::test::ReadFile;

// The outside world: the update server's version file and the first page.
class World {
  public:
    std::string serverVersion;  // empty: Beta.txt is missing
    // Atomic because the server's handlers run on their own threads while the test reads the
    // counters.
    std::atomic<int> configRequests{0};
    // The version file's answer waits this long (or until the world goes).
    std::chrono::milliseconds versionDelay{0};
    // Set after the delay has ended, just before the answer is written, so a test waiting on it
    // knows the handler has finished waiting.
    std::atomic<bool> versionAnswered{false};
    // The first page opens two more tabs by script; later it is another page.
    std::atomic<bool> firstOpensTabs{false};
    // Changes the first page's title to "First again", so a test can tell the page was loaded
    // anew.
    std::atomic<bool> firstChanged{false};
    // Counts requests for "/second" and "/third" together; a test resets it to see only the loads
    // of a later run.
    std::atomic<int> openedPageRequests{0};

    World()
        : server_([this](httplib::Server& s) {
              s.Get("/qzConfig/renova/Beta.txt",
                    [this](const httplib::Request&, httplib::Response& r) {
                        {
                            std::unique_lock lock(mutex_);
                            // The predicate ends the wait early when the World is being destroyed,
                            // so a delayed answer never holds the server's shutdown for the whole
                            // delay.
                            ending_.wait_for(lock, versionDelay, [this] { return worldEnding_; });
                        }
                        versionAnswered = true;
                        // An empty version answers 404, meaning no version file.
                        if (serverVersion.empty()) {
                            r.status = 404;
                            return;
                        }
                        // The body is the version line, then a date line, each ended by CRLF.
                        r.set_content(serverVersion + "\r\n2012-1-1\r\n", "text/plain");
                    });
              s.Get("/appconfig.ini", [this](const httplib::Request&, httplib::Response& r) {
                  ++configRequests;
                  r.set_content("[appconfig]\r\nMyPid=mm_1_2_3\r\n", "text/plain");
              });
              s.Get("/first", [this](const httplib::Request&, httplib::Response& r) {
                  const std::string script =
                      firstOpensTabs ? "<script>window.open('/second'); window.open('/third');"
                                       "</script>"
                                     : "";
                  r.set_content("<html><head><title>" +
                                    std::string(firstChanged ? "First again" : "First page") +
                                    "</title></head><body>hi" + script + "</body></html>",
                                "text/html");
              });
              // The path is a pattern, so one handler serves both pages and picks the title from
              // the exact path.
              s.Get("/(second|third)", [this](const httplib::Request& q, httplib::Response& r) {
                  ++openedPageRequests;
                  const std::string title = q.path == "/second" ? "Second page" : "Third page";
                  r.set_content("<html><head><title>" + title + "</title></head></html>",
                                "text/html");
              });
          }) {}
    // The flag is set under the lock and then notified. server_ is declared last, so it is
    // destroyed first, while the mutex and condition variable its waiting handlers use still
    // exist.
    ~World() {
        {
            std::lock_guard lock(mutex_);
            worldEnding_ = true;
        }
        ending_.notify_all();
    }
    // An empty path gives the server's base URL, which the settings use for the home, update and
    // other addresses.
    std::string Url(const std::string& path) const { return server_.Url(path); }

  private:
    std::mutex mutex_;
    std::condition_variable ending_;
    bool worldEnding_ = false;
    TestServer server_;
};

class KelboProcessTest : public ::testing::Test {
  protected:
    KelboProcessTest() {
        // Each test gets a fresh program folder with its own copy of the built program, so the
        // st.dat, Beta.ini and renova files written beside it belong to that test alone.
        fs::create_directories(Folder());
        fs::copy_file(KELBO_IE_PATH, Folder() / "KelboIE");
        // The "run" folder becomes the program's runtime directory, kept apart from the real
        // user's.
        fs::create_directories(runtime_.Path() / "run");
    }

    fs::path Folder() const { return root_.Path() / "program folder"; }

    fs::path Downloads() const { return runtime_.Path() / "downloads"; }

    void MakeSettings(const std::string& firstPage = "/first") {
        std::ostringstream out, err;
        // The tool writes st.dat pointing every address the browser asks for at the loopback
        // World, with firstPage as the page it opens first.
        const int code = kelbo::tool::RunTool(
            {"make-settings", "--out", (Folder() / "st.dat").string(), "--home", world_.Url(""),
             "--renova", world_.Url(""), "--appkey", world_.Url("/appconfig.ini"), "--default",
             world_.Url(firstPage), "--nick", "nick"},
            out, err);
        // An ASSERT in a void helper returns only from the helper, so a test that calls it keeps
        // running after a failure here.
        ASSERT_EQ(code, 0) << err.str();
    }

    // Starts KelboIE; `screenshot` is where it saves its window once the first page loaded.
    // Its standard error goes to the test's unless `keepErrors` keeps it for reading.
    std::unique_ptr<QProcess> Start(const fs::path& screenshot, bool keepErrors = false) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Every path the program writes to is placed under the runtime temp folder, so tests do
        // not touch the real home or each other.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        env.insert("KELBO_MESSAGES_TO_STDERR", "1");
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((runtime_.Path() / "run").string()));
        env.insert("KELBO_DATA_DIR", QString::fromStdString((runtime_.Path() / "data").string()));
        env.insert("HOME", QString::fromStdString(runtime_.Path().string()));
        env.insert("XDG_DOWNLOAD_DIR", QString::fromStdString(Downloads().string()));
        env.insert("KELBO_SCREENSHOT", QString::fromStdString(screenshot.string()));
        // Removing the proxy keeps requests to the loopback server direct, and dropping the engine
        // flags keeps outside settings from changing the engine's behavior.
        env.remove("http_proxy");
        env.remove("QTWEBENGINE_CHROMIUM_FLAGS");
        // Extra variables are added last, so they can override any of the settings above.
        for (const auto& [name, value] : extraEnvironment_) env.insert(name, value);
        process->setProcessEnvironment(env);
        // Forwarded errors reach the test log at once; separate channels hold them so
        // readAllStandardError can search them later.
        process->setProcessChannelMode(keepErrors ? QProcess::SeparateChannels
                                                  : QProcess::ForwardedErrorChannel);
        process->start(QString::fromStdString((Folder() / "KelboIE").string()), {});
        // EXPECT and not ASSERT, because a fatal assertion cannot return from a function that
        // returns a value.
        EXPECT_TRUE(process->waitForStarted(kWaitMs));
        return process;
    }

    static bool Finished(QProcess& process) {
        // A process already ended passes at once; otherwise this waits up to kWaitMs for it to
        // end.
        return process.state() == QProcess::NotRunning || process.waitForFinished(kWaitMs);
    }

    // The open tabs the browser has kept (address, title), in tab order; read
    // beside the running browser.
    std::vector<std::pair<std::string, std::string>> KeptTabs() const {
        std::vector<std::pair<std::string, std::string>> tabs;
        // The database is opened read-only beside the running browser. A missing file or a failed
        // query gives an empty list, so callers can poll it until it matches.
        const fs::path file = runtime_.Path() / "data" / kelbo::store::kDatabaseFileName;
        if (!fs::exists(file)) return tabs;
        try {
            const kelbo::store::Connection db(file, SQLITE_OPEN_READONLY);
            kelbo::store::Statement query(db,
                                          "SELECT url, title FROM session_tabs ORDER BY position");
            while (query.Step()) tabs.emplace_back(query.Text(0), query.Text(1));
        } catch (const std::exception&) {
            // Not made yet: nothing kept.
        }
        return tabs;
    }

    TempDir root_;
    TempDir runtime_;
    World world_;
    // Set by a test before Start to add variables to the next start only.
    std::vector<std::pair<QString, QString>> extraEnvironment_;
};

}  // namespace

TEST_F(KelboProcessTest, SecondStartEndsWithoutAWindowWhileTheFirstRuns) {
    MakeSettings();
    const fs::path firstShot = root_.Path() / "first.png";
    auto first = Start(firstShot);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(firstShot); }, kWaitMs))
        << "the first instance never showed its first page";
    // Exactly owner_all means 0700: no group or other bits at all.
    EXPECT_EQ(fs::status(runtime_.Path() / "data").permissions(), fs::perms::owner_all)
        << "a fresh data folder is the user's alone";

    const fs::path secondShot = root_.Path() / "second.png";
    auto second = Start(secondShot);
    // The second start must end by itself, with exit code 0 and no screenshot, meaning it never
    // showed a first page.
    ASSERT_TRUE(Finished(*second));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_FALSE(fs::exists(secondShot));
    EXPECT_EQ(first->state(), QProcess::Running);

    // An instance that dies without cleaning up never blocks the next start.
    first->kill();
    ASSERT_TRUE(first->waitForFinished(kWaitMs));
    const fs::path thirdShot = root_.Path() / "third.png";
    auto third = Start(thirdShot);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(thirdShot); }, kWaitMs));
    third->kill();
    third->waitForFinished(kWaitMs);
}

TEST_F(KelboProcessTest, UpdateDueStartsTheUpdaterWithTheHandOffAndEnds) {
    MakeSettings();
    world_.serverVersion = "v2.0 Build 300";
    // The local edition, Build 250, is older than the server's Build 300, so an update is due.
    std::ofstream(Folder() / "Beta.ini") << "[Edition]\r\nv=v2.0 Build 250\r\nt=2011-9-9\r\n";
    const fs::path record = root_.Path() / "renova.txt";
    {
        std::ofstream script(Folder() / "renova");
        // The script records its working directory and each argument in brackets. It writes to a
        // .tmp file and then renames it, so the poll on the record's existence never sees half a
        // file.
        script << "#!/bin/sh\n"
               << "{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > '" << record.string()
               << ".tmp'\nmv '" << record.string() << ".tmp' '" << record.string() << "'\n";
    }
    // owner_all includes the execute bit, which the browser needs to run the script.
    fs::permissions(Folder() / "renova", fs::perms::owner_all);

    const fs::path shot = root_.Path() / "shot.png";
    auto browser = Start(shot);
    ASSERT_TRUE(Finished(*browser));
    EXPECT_EQ(browser->exitCode(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(record); }, kWaitMs));
    // Expected result: the updater runs in the program folder with a single argument joining
    // "kelbo", the update server's base URL and "KelboIE" with bars.
    EXPECT_EQ(ReadFile(record), Folder().string() + "\n[kelbo|" + world_.Url("") + "|KelboIE]\n");
    // No tab was opened. (The configuration is fetched alongside the version
    // check, so it may have been asked for; it is never applied.)
    EXPECT_FALSE(fs::exists(shot));
}

// A silent update server holds the browser only a few seconds; its answer,
// when it comes at last, starts no update in this run.
TEST_F(KelboProcessTest, SilentUpdateServerThenALateUpdateAnswer) {
    MakeSettings();
    world_.serverVersion = "v2.0 Build 300";
    // Eight seconds is longer than the browser waits for the check, so the first page shows while
    // the answer is still pending.
    world_.versionDelay = std::chrono::seconds(8);
    std::ofstream(Folder() / "Beta.ini") << "[Edition]\r\nv=v2.0 Build 250\r\n";
    const fs::path record = root_.Path() / "renova.txt";
    std::ofstream(Folder() / "renova") << "#!/bin/sh\ntouch '" << record.string() << "'\n";
    fs::permissions(Folder() / "renova", fs::perms::owner_all);

    const fs::path shot = root_.Path() / "shot.png";
    auto browser = Start(shot);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(shot); }, kWaitMs))
        << "the first page never showed";
    // The configuration is asked for once, whether or not the version check has answered.
    EXPECT_EQ(world_.configRequests.load(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return world_.versionAnswered.load(); }, kWaitMs));
    QTest::qWait(2000);  // time for a late answer to do harm
    // After the late answer the browser is still running and the updater's touch has not run, so
    // the due update was dropped for this run.
    EXPECT_EQ(browser->state(), QProcess::Running);
    EXPECT_FALSE(fs::exists(record));
    browser->kill();
    browser->waitForFinished(kWaitMs);
}

TEST_F(KelboProcessTest, UpdateDueWithoutTheUpdaterJustEndsWithALine) {
    MakeSettings();
    // There is no Beta.ini and no renova here, so an update is due with no updater to start, and
    // the browser still exits 0.
    world_.serverVersion = "v2.0 Build 300";
    const fs::path shot = root_.Path() / "shot.png";
    auto browser = Start(shot, true);
    ASSERT_TRUE(Finished(*browser));
    EXPECT_EQ(browser->exitCode(), 0);
    EXPECT_FALSE(fs::exists(shot));
    const std::string errors = browser->readAllStandardError().toStdString();
    EXPECT_NE(errors.find("kelbo.updater: an update is due, but there is no updater at"),
              std::string::npos)
        << errors;
}

// Missing, or something no settings file can be (a FIFO would hang the start
// with no window): the message names st.dat and the browser ends.
TEST_F(KelboProcessTest, MissingSettingsSayWhichFileAndEnd) {
    const fs::path settings = Folder() / "st.dat";
    // Each case prepares st.dat its own way; the "missing" case prepares nothing, since no
    // settings were made.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"missing", [] {}},
        {"FIFO", [&] { ::mkfifo(settings.c_str(), 0600); }},
        {"folder", [&] { fs::create_directory(settings); }},
        {"endless device", [&] { fs::create_symlink("/dev/zero", settings); }},
    };
    for (const auto& [what, make] : cases) {
        // remove_all also clears the folder and symlink left by an earlier case before the next
        // one is made.
        fs::remove_all(settings);
        make();
        auto browser = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("KELBO_MESSAGES_TO_STDERR", "1");
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((runtime_.Path() / "run").string()));
        browser->setProcessEnvironment(env);
        browser->start(QString::fromStdString((Folder() / "KelboIE").string()), {});
        ASSERT_TRUE(browser->waitForFinished(kWaitMs)) << what;
        // Each case must end with exit code 1 and an error message that contains the settings
        // file's full path.
        EXPECT_EQ(browser->exitCode(), 1) << what;
        const std::string message = browser->readAllStandardError().toStdString();
        EXPECT_NE(message.find(settings.string()), std::string::npos) << what << ": " << message;
    }
}

// A data folder left open to others (an older version made it so) is the
// user's alone after the start, and the log says what was changed.
TEST_F(KelboProcessTest, AnOpenDataFolderIsMadeTheUsersAndTheLogSaysSo) {
    MakeSettings();
    const fs::path data = runtime_.Path() / "data";
    fs::create_directories(data);
    // 0755 on the folder and 0644 on the file, the modes the log lines below report.
    fs::permissions(data, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    std::ofstream(data / "zoom.txt") << "www.kelbo.com=1.25\n";
    fs::permissions(data / "zoom.txt", fs::perms::owner_read | fs::perms::owner_write |
                                           fs::perms::group_read | fs::perms::others_read);
    const fs::path shot = root_.Path() / "shot.png";
    auto browser = Start(shot, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(shot); }, kWaitMs));
    browser->kill();
    // Standard error is read only after the process has ended, so everything it wrote is in the
    // buffer.
    browser->waitForFinished(kWaitMs);
    EXPECT_EQ(fs::status(data).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(data / "zoom.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    const std::string log = browser->readAllStandardError().toStdString();
    EXPECT_NE(log.find("was open to others (0755), now 0700"), std::string::npos) << log;
    EXPECT_NE(log.find("zoom.txt was readable by others (0644), now 0600"), std::string::npos)
        << log;
}

// kill -SEGV, as a crash would end it: a report in the data folder that the
// operator's tool reads against the program by its build id.
TEST_F(KelboProcessTest, AFatalSignalLeavesACrashReportInTheDataFolder) {
    MakeSettings();
    // The release line in the report joins the edition's v value and "release" followed by the
    // release number.
    std::ofstream(Folder() / "Beta.ini") << "[Edition]\r\nv=v2.0 Build 251\r\nrelease=3\r\n";
    const fs::path shot = root_.Path() / "shot.png";
    auto browser = Start(shot, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(shot); }, kWaitMs));
    // SIGSEGV is sent from outside, and Qt reports the ending as a crash and not as a normal exit.
    ASSERT_EQ(::kill(static_cast<pid_t>(browser->processId()), SIGSEGV), 0);
    ASSERT_TRUE(browser->waitForFinished(kWaitMs));
    EXPECT_EQ(browser->exitStatus(), QProcess::CrashExit);

    const fs::path crashes = runtime_.Path() / "data" / "crashes";
    EXPECT_EQ(fs::status(crashes).permissions(), fs::perms::owner_all);
    std::vector<fs::path> reports;
    for (const auto& entry : fs::directory_iterator(crashes)) reports.push_back(entry.path());
    // Exactly one report: one crash gives one file, and nothing else is in the folder.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(fs::status(reports[0]).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    const kelbo::crash::Report report = kelbo::crash::ParseReport(ReadFile(reports[0]));
    EXPECT_TRUE(report.complete);
    EXPECT_EQ(report.program, "KelboIE");
    EXPECT_EQ(report.release, "v2.0 Build 251 release 3");
    EXPECT_EQ(report.signalName, "SIGSEGV");
    EXPECT_FALSE(report.frames.empty());
    // The program's own module must carry a build id, which the symbolize tool uses to match the
    // report against the program in the folder.
    const auto program = std::find_if(report.modules.begin(), report.modules.end(),
                                      [](const auto& m) { return m.name == "KelboIE"; });
    ASSERT_NE(program, report.modules.end());
    EXPECT_FALSE(program->buildId.empty());
    const std::string errors = browser->readAllStandardError().toStdString();
    EXPECT_NE(errors.find("crash report written to " + reports[0].string()), std::string::npos)
        << errors;

    std::ostringstream out, err;
    // The tool is pointed at the program folder for symbols and must print the program's version
    // and release line.
    ASSERT_EQ(kelbo::tool::RunTool(
                  {"symbolize", "--symbols", Folder().string(), reports[0].string()}, out, err),
              0)
        << err.str();
    EXPECT_NE(out.str().find("KelboIE 2.0 (release v2.0 Build 251 release 3)"), std::string::npos)
        << out.str();

    // The next start offers it, and sends nothing while the user has not answered.
    extraEnvironment_ = {{"QT_LOGGING_RULES", "kelbo.browser.info=true"}};
    const fs::path nextShot = root_.Path() / "next.png";
    auto next = Start(nextShot, true);
    std::string said;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // readAllStandardError drains what has come so far, so the text builds up across
            // polls.
            said += next->readAllStandardError().toStdString();
            return said.find("offering 1 crash reports from " + crashes.string()) !=
                   std::string::npos;
        },
        kWaitMs))
        << said;
    QTest::qWait(500);
    next->kill();
    next->waitForFinished(kWaitMs);
    // The report is still on disk after the next start was killed, so offering it neither sends
    // nor removes it without an answer.
    EXPECT_TRUE(fs::exists(reports[0]));
}

TEST_F(KelboProcessTest, AfterAKillTheNextStartBringsTheTabsBackBehindTheFirstPage) {
    MakeSettings();
    world_.firstOpensTabs = true;
    const std::vector<std::pair<std::string, std::string>> opened = {
        {world_.Url("/first"), "First page"},
        {world_.Url("/second"), "Second page"},
        {world_.Url("/third"), "Third page"},
    };
    auto first = Start(root_.Path() / "first.png");
    // The first page opens "/second" and "/third" by script; the wait lasts until all three are
    // stored in tab order.
    ASSERT_TRUE(QTest::qWaitFor([&] { return KeptTabs() == opened; }, kWaitMs))
        << "the three open tabs were never kept";
    first->kill();  // SIGKILL: nothing is written on the way out
    ASSERT_TRUE(first->waitForFinished(kWaitMs));

    world_.firstOpensTabs = false;
    world_.firstChanged = true;
    // Reset so that only the second run's requests for the restored pages are counted.
    world_.openedPageRequests = 0;
    auto second = Start(root_.Path() / "second.png");
    // Once the new first page is kept, the tabs behind it are what the start made.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto kept = KeptTabs();
            // The first page is kept again under its new title before the restored tabs are
            // checked, so the session has been rebuilt by then.
            return !kept.empty() && kept[0].second == "First again";
        },
        kWaitMs));
    const auto kept = KeptTabs();
    ASSERT_EQ(kept.size(), 3u);
    // The two restored tabs keep the address and title stored by the killed run.
    EXPECT_EQ(kept[1], opened[1]);
    EXPECT_EQ(kept[2], opened[2]);
    // Out of sight they have not been loaded.
    EXPECT_EQ(world_.openedPageRequests.load(), 0);
    second->kill();
    second->waitForFinished(kWaitMs);
}
