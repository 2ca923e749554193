// renova as a process: hand-off from its command line, single instance, the
// queued end, the browser started after the installation.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <string_view>

#include "common/files.h"
#include "common/package_signature.h"
#include "common/update_contract.h"
#include "tests/updater/test_support.h"
#include "tests/updater/update_server.h"

namespace kelbo::renova {
namespace {

namespace fs = std::filesystem;
using test::Quote;
using test::ReadFile;
using test::RunShell;
using test::TempDir;
using test::UpdateServer;
using test::WriteFile;

// Upper bound, in milliseconds, for each wait in this file, so a stuck renova fails the test after
// 90 seconds instead of hanging it.
constexpr int kWaitMs = 90000;  // generous; every wait ends as soon as it can

// Each test gets its own copy of the renova binary in a fresh program folder, a runtime folder, a
// scratch folder for building packages, and an UpdateServer that records every request renova
// makes.
class RenovaProcessTest : public ::testing::Test {
  protected:
    // renova is started from its copy in Folder(), so the files it reads and writes beside itself
    // ("Beta.ini", "renova.bug") land in this test's folder. The "run" folder must exist before
    // Start points XDG_RUNTIME_DIR at it.
    RenovaProcessTest() {
        fs::create_directories(Folder());
        fs::copy_file(RENOVA_PATH, Folder() / "renova");
        fs::create_directories(runtime_.Path() / "run");
    }

    // With a blank, as program folders often have.
    fs::path Folder() const { return root_.Path() / "program folder"; }

    // The offscreen platform lets renova's window come up without a display. The per-test
    // XDG_RUNTIME_DIR means two processes of one test share what renova keeps there, while other
    // tests do not.
    std::unique_ptr<QProcess> Start(const QStringList& arguments, bool throughServer = true) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();  // http_proxy too
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((runtime_.Path() / "run").string()));
        // With throughServer false, the http_proxy setting is dropped, so renova connects to the
        // address it was given directly instead of through whatever proxy the environment names.
        if (!throughServer) env.remove("http_proxy");
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(QString::fromStdString(Folder().string()));
        // renova's own output appears in the test's output, which helps when a wait runs out.
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(QString::fromStdString((Folder() / "renova").string()), arguments);
        // This uses EXPECT rather than ASSERT because the function returns a value. A failed start
        // is reported, and the process object is still handed back.
        EXPECT_TRUE(process->waitForStarted(kWaitMs));
        return process;
    }

    // Counts fetches of the version file. For example, a request ending in "/Beta.txt" adds 1,
    // while one ending in "/Beta.txt.sig" adds 0.
    int VersionFileRequests() const {
        int count = 0;
        for (const std::string& r : server_.Requests()) {
            const std::string_view suffix = "/Beta.txt";
            // The size check comes first because compare throws out_of_range when the request is
            // shorter than the suffix. The bool result adds 0 or 1.
            count += r.size() >= suffix.size() &&
                     r.compare(r.size() - suffix.size(), suffix.size(), suffix) == 0;
        }
        return count;
    }

    // Members: root_ holds the program folder, runtime_ holds "run", and work_ is where packages
    // are built before they are served.
    UpdateServer server_;
    TempDir root_;
    TempDir runtime_;
    TempDir work_;
};

TEST_F(RenovaProcessTest, InstallsStartsTheBrowserAndASecondUpdaterEndsAtOnce) {
    WriteFile(work_.Path() / "KelboIE",
              "#!/bin/sh\necho \"$(pwd)\" >> \"$(dirname \"$0\")/browser-starts\"\n", 0755);
    const fs::path package = work_.Path() / "renova.zip";
    RunShell("cd " + Quote(work_.Path().string()) + " && zip -P plumvine " +
             Quote(package.string()) + " KelboIE");
    server_.SetPackage(ReadFile(package));
    // Signed with the key this build's renova trusts.
    server_.SetSignature(signing::SignPackage(signing::Sha256OfFile(package.string()), "B", 1,
                                              ReadWholeFile(KELBO_UPDATE_TEST_PRIVATE_KEY)));
    // The version file offers version B with its release time. The "Beta.ini" below records A, so
    // an update is due.
    server_.SetVersionFile("B\r\n2024-5-6\r\n");
    WriteFile(Folder() / "Beta.ini", "[Edition]\r\nv=A\r\nt=2011-1-1\r\n");
    // The hand-off has three fields separated by "|". The first process also gets a trailing
    // "ignored" argument, which does not keep it from updating.
    const QString handOff = QString("kelbo|") + UpdateServer::kBase + "|KelboIE";

    auto first = Start({handOff, "ignored"});
    // "browser-starts" can only appear once the new KelboIE has been unpacked into the program
    // folder and started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(Folder() / "browser-starts"); }, kWaitMs));
    // One line means one start, and its content shows the browser ran with the program folder as
    // its working directory.
    EXPECT_EQ(ReadFile(Folder() / "browser-starts"), Folder().string() + "\n");
    // The release number 1 comes from the signature made above.
    EXPECT_EQ(ReadFile(Folder() / "Beta.ini"), "[Edition]\r\nv=B\r\nt=2024-5-6\r\nrelease=1\r\n");

    // A second renova with the same hand-off, started while the first still runs, must end
    // normally at once and must not fetch the version file again, so the total stays at 1.
    auto second = Start({handOff});
    ASSERT_TRUE(second->waitForFinished(kWaitMs));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(VersionFileRequests(), 1);
    EXPECT_EQ(first->state(), QProcess::Running);  // waiting for "退出"

    // Nobody clicks "退出", so the first process is killed to end the test.
    first->kill();
    first->waitForFinished(kWaitMs);
}

// Ending renova by a signal during a slow download is a failure like any
// other: recorded, so the browser's next start opens it instead of handing off.
class SignalDuringDownload : public RenovaProcessTest, public ::testing::WithParamInterface<int> {};

// The package has to download slowly enough that the signal lands mid-transfer. One MiB of noise
// at 1.2 KB/s keeps the download going for many minutes.
TEST_P(SignalDuringDownload, IsRecordedAndTheBrowserOpensNextTime) {
    std::string noise(1 << 20, '\0');
    uint32_t state = 3;
    // A fixed recurrence seeded with 3 fills the buffer with the same bytes on every run, bytes
    // that zip cannot shrink much.
    for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    WriteFile(work_.Path() / "KelboIE", noise, 0755);
    const fs::path package = work_.Path() / "renova.zip";
    RunShell("cd " + Quote(work_.Path().string()) + " && zip -P plumvine " +
             Quote(package.string()) + " KelboIE");
    server_.SetPackage(ReadFile(package));
    server_.SetSignature(signing::SignPackage(signing::Sha256OfFile(package.string()), "B", 1,
                                              ReadWholeFile(KELBO_UPDATE_TEST_PRIVATE_KEY)));
    server_.SetTrickle(1200, 1000);  // 1.2 KB/s: above the crawl limit
    server_.SetVersionFile("B\r\n2024-5-6\r\n");
    WriteFile(Folder() / "Beta.ini", "[Edition]\r\nv=A\r\n");
    // The installed browser's content "old" must still be there after the interrupted update.
    WriteFile(Folder() / "KelboIE", "old", 0755);

    auto updater = Start({QString("kelbo|") + UpdateServer::kBase + "|KelboIE"});
    // "renova.bug" exists while renova is at work and is gone once it ends (as checked below), so
    // its appearance is the cue to send the signal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(Folder() / "renova.bug"); }, kWaitMs));
    ::kill(static_cast<pid_t>(updater->processId()), GetParam());
    ASSERT_TRUE(updater->waitForFinished(kWaitMs));

    // The failure is read back from the version record in the program folder. The path is given
    // with a trailing "/".
    const std::optional<std::string> record = update::ReadVersionRecord(Folder().string() + "/");
    ASSERT_TRUE(update::ReadFailureRecord(record));
    EXPECT_EQ(update::ReadFailureRecord(record)->version, "B");
    // With a failure recorded for B, ShouldHandOff says no at the current time, so the browser
    // would open normally rather than start renova again.
    EXPECT_FALSE(update::ShouldHandOff("B", update::ReadInstalledVersion(record).version,
                                       update::ReadFailureRecord(record), std::time(nullptr)));
    EXPECT_EQ(ReadFile(Folder() / "KelboIE"), "old");
    EXPECT_FALSE(fs::exists(Folder() / "renova.bug"));
    // No temporary entry containing ".kelbo-" may be left behind in the program folder.
    for (const auto& entry : fs::directory_iterator(Folder())) {
        EXPECT_EQ(entry.path().filename().string().find(".kelbo-"), std::string::npos)
            << entry.path();
    }
}

// The name lambda gives the two instances readable names, "Term" and "Interrupt", in test output.
INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringDownload, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "Term" : "Interrupt");
                         });

// Started with no hand-off at all, renova ends with code 0 and contacts no server.
TEST_F(RenovaProcessTest, WithoutHandOffEndsByItself) {
    auto updater = Start({});
    ASSERT_TRUE(updater->waitForFinished(kWaitMs));
    EXPECT_EQ(updater->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(updater->exitCode(), 0);
    EXPECT_TRUE(server_.Requests().empty());
}

// A server that cannot be reached is not recorded as a failure: "Beta.ini" keeps its content and
// no "renova.bug" remains.
TEST_F(RenovaProcessTest, UnreachableServerEndsByItself) {
    WriteFile(Folder() / "Beta.ini", "[Edition]\r\nv=A\r\n");
    auto updater = Start({"kelbo|http://127.0.0.1:1|KelboIE"}, false);
    ASSERT_TRUE(updater->waitForFinished(kWaitMs));
    EXPECT_EQ(updater->exitCode(), 0);
    EXPECT_EQ(ReadFile(Folder() / "Beta.ini"), "[Edition]\r\nv=A\r\n");
    EXPECT_FALSE(fs::exists(Folder() / "renova.bug"));
}

}  // namespace
}  // namespace kelbo::renova
