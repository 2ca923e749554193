// The updater's window against a real update server on loopback.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "common/log.h"
#include "common/package_signature.h"
#include "common/signed_statement.h"
#include "common/text.h"
#include "common/update_contract.h"
#include "common/version_freshness.h"
#include "tests/updater/test_support.h"
#include "tests/updater/update_server.h"
#include "updater/failure_reasons.h"
#include "updater/log_lines.h"
#include "updater/ufrm_renova.h"

namespace kelbo::renova {
namespace {

using test::Quote;
using test::ReadFile;
using test::RunShell;
using test::Snapshot;
using test::TempDir;
using test::UpdateServer;
using test::WriteFile;

// Upper bound for each wait in this file, 90 seconds.
constexpr int kWaitMs = 90000;  // generous: ends as soon as the condition holds

// Log() returns GBK bytes, so each expected line is converted the same way before comparing.
std::string Line(std::string_view utf8) { return Utf8ToGbk(utf8); }

// The browser stand-in: a script that notes each start beside itself.
const std::string kBrowserScript =
    "#!/bin/sh\necho started >> \"$(dirname \"$0\")/browser-starts\"\n";

// Runs the Tfrm_renova window inside the test process. app_ is the program folder, work_ is where
// packages are staged, and every line sent to the log sink is kept for LoggedToFile.
class RenovaWindowTest : public ::testing::Test {
  protected:
    // "退出" closes the window; the test goes on after that.
    void SetUp() override {
        qApp->setQuitOnLastWindowClosed(false);
        // The lambda holds its own shared_ptr to the LogFile. Lines are appended under the same
        // mutex that LoggedToFile locks, so reads and writes of the lines never overlap.
        log::SetSink([file = logFile_](log::Area, log::Level, std::string_view message) {
            std::lock_guard<std::mutex> lock(file->mutex);
            file->lines.emplace_back(message);
        });
    }
    // An empty sink detaches this fixture's LogFile, so later tests do not write into it.
    void TearDown() override { log::SetSink({}); }

    // publicKey_ and dataFolder_ are read here, so a test that sets them must do so before opening
    // the window.
    void Open(const std::string& handOff) {
        window_ = std::make_unique<Tfrm_renova>(
            Tfrm_renova::Startup{handOff, test::Folder(app_), publicKey_, dataFolder_});
    }
    void OpenNormally() { Open(std::string("kelbo|") + UpdateServer::kBase + "|KelboIE"); }

    // A missing child is reported as a non-fatal failure and comes back as null. Callers that go
    // on to use the result then fail at that point.
    template <typename T>
    T* Find(const char* name) const {
        T* child = window_->findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // The log as GBK lines.
    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        QString text = Find<QPlainTextEdit>("M_log")->toPlainText();
        // An empty log gives no lines, rather than the single empty string that split would
        // return.
        if (text.isEmpty()) return lines;
        for (const QString& line : text.split('\n')) lines.push_back(Utf8ToGbk(line.toStdString()));
        return lines;
    }
    // "退出" is enabled once a run ends, whether it succeeded or failed, so tests wait on it before
    // reading results.
    bool WaitForExitEnabled() const {
        return QTest::qWaitFor([&] { return Find<QPushButton>("B_Exit")->isEnabled(); }, kWaitMs);
    }
    // Matches every request naming "renova.zip", so the signature fetch counts too; the signed
    // tests pick it out by ".sig".
    std::vector<std::string> PackageRequests() const {
        std::vector<std::string> found;
        for (const std::string& r : server_.Requests())
            if (r.find("renova.zip") != std::string::npos) found.push_back(r);
        return found;
    }
    // An AES package of the staging folder.
    std::string MakePackage() {
        // The archive is built from inside staging, so its entries carry paths relative to
        // staging, such as "skin/new/a.png".
        std::string zip = (work_.Path() / "renova.zip").string();
        RunShell("cd " + Quote((work_.Path() / "staging").string()) +
                 " && 7z a -tzip -pplumvine -mem=AES256 " + Quote(zip) + " .");
        return ReadFile(zip);
    }

    // The program folder but for "Beta.ini", which records failures too.
    std::map<std::string, std::string> ProgramFiles() const {
        // Snapshot of the whole program folder, without the file renova writes even when it
        // installs nothing.
        std::map<std::string, std::string> files = Snapshot(app_.Path());
        files.erase("Beta.ini");
        return files;
    }
    // The failure renova recorded, if any.
    std::optional<update::FailureRecord> Failure() const {
        return update::ReadFailureRecord(update::ReadVersionRecord(test::Folder(app_)));
    }

    // Looks for a substring in any line the sink received, under the sink's mutex.
    bool LoggedToFile(std::string_view part) const {
        std::lock_guard<std::mutex> lock(logFile_->mutex);
        return std::any_of(logFile_->lines.begin(), logFile_->lines.end(),
                           [&](const std::string& line) { return line.find(part) != line.npos; });
    }

    // The lines the program's log file receives.
    struct LogFile {
        std::mutex mutex;
        std::vector<std::string> lines;
    };
    std::shared_ptr<LogFile> logFile_ = std::make_shared<LogFile>();
    std::string publicKey_;   // none: a build that installs unsigned packages
    std::string dataFolder_;  // none: no version statement is remembered
    UpdateServer server_;
    TempDir app_;
    TempDir work_;
    // Declared last, so it is destroyed before the server and folders it uses. Tests that reset it
    // early do so to check what the window does when it goes.
    std::unique_ptr<Tfrm_renova> window_;
};

// An empty hand-off is refused, but the window is still built, which is all this test needs.
TEST_F(RenovaWindowTest, ComponentsAsDesigned) {
    Open("");
    EXPECT_EQ(window_->windowTitle(), QString::fromUtf8("自动升级"));
    EXPECT_EQ(window_->size(), QSize(439, 302));
    // Equal minimum and maximum sizes keep the window from being resized.
    EXPECT_EQ(window_->minimumSize(), window_->maximumSize());
    EXPECT_TRUE(window_->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window_->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window_->font().family(), "MS Sans Serif");
    EXPECT_EQ(window_->font().pixelSize(), 11);

    struct Expected {
        const char* name;
        QRect bounds;
        QString text;
    };
    // Bounds are compared with geometry(), which Qt gives relative to each widget's parent.
    const Expected expected[] = {
        {"Image1", {3, 1, 433, 55}, {}},
        {"M_log", {3, 60, 433, 156}, {}},
        {"GroupBox1", {2, 219, 435, 55}, QString::fromUtf8("更新进度")},
        {"L_Progress", {6, 16, 48, 12}, QString::fromUtf8("下载文件")},
        {"L_Pos", {59, 16, 6, 12}, {}},
        {"Live_Progress", {8, 32, 419, 16}, {}},
        {"B_Exit", {361, 277, 75, 22}, QString::fromUtf8("退出")},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        QWidget* widget = Find<QWidget>(e.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), e.bounds);
        // Text is checked here only for labels with an expected text. The group box title and the
        // button text are checked separately below because they are not labels.
        if (auto* label = qobject_cast<QLabel*>(widget); label && !e.text.isNull()) {
            EXPECT_EQ(label->text(), e.text);
        }
    }
    EXPECT_EQ(Find<QGroupBox>("GroupBox1")->title(), QString::fromUtf8("更新进度"));
    EXPECT_EQ(Find<QPushButton>("B_Exit")->text(), QString::fromUtf8("退出"));
    EXPECT_FALSE(Find<QPushButton>("B_Exit")->isEnabled());
    EXPECT_TRUE(Find<QPlainTextEdit>("M_log")->isReadOnly());
    EXPECT_EQ(Find<QLabel>("Image1")->pixmap().size(), QSize(433, 55));
    EXPECT_EQ(Find<QLabel>("L_Pos")->font().pixelSize(), 12);
    EXPECT_EQ(Find<QLabel>("L_Progress")->font().family(), "NSimSun");
    auto* bar = Find<QProgressBar>("Live_Progress");
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 1000);
    // The bar starts at 10 out of 0..1000, before anything has been downloaded.
    EXPECT_EQ(bar->value(), 10);
}

class RefusedHandOff : public RenovaWindowTest,
                       public ::testing::WithParamInterface<std::string> {};

// The cases are an empty hand-off, a first field with a capital letter, an empty last field, and a
// hand-off with a single field. Each must end at once, with no request and no file touched.
TEST_P(RefusedHandOff, EndsWithoutAnyRequest) {
    server_.SetVersionFile("B\r\n2024-5-6\r\n");
    WriteFile(app_.Path() / "Beta.ini", "[Edition]\r\nv=A\r\n");
    auto before = Snapshot(app_.Path());
    Open(GetParam());
    EXPECT_TRUE(window_->EndRequested());
    // The window is destroyed before the checks, so anything it might do on closing is included in
    // them.
    window_.reset();
    EXPECT_TRUE(server_.Requests().empty());
    EXPECT_EQ(Snapshot(app_.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedHandOff,
                         ::testing::Values("", "Kelbo|http://update.kelbo.com|KelboIE",
                                           "kelbo|http://update.kelbo.com|", "kelbo"));

// A version file renova cannot record as it is: one line, or a second line
// that is no release time (a huge one would make "Beta.ini" unreadable).
struct UnusableCase {
    const char* name;
    std::string versionFile;
};

// Lets gtest print only the case name instead of the multi-kilobyte version file.
void PrintTo(const UnusableCase& c, std::ostream* os) { *os << c.name; }

class UnusableVersionFile : public RenovaWindowTest,
                            public ::testing::WithParamInterface<UnusableCase> {};

// The first line offers B, but the whole file is unusable. The log shows the installed A and its
// time with an empty latest version, no package is asked for, and A stays recorded.
TEST_P(UnusableVersionFile, EndsAfterLoggingVersions) {
    server_.SetVersionFile(GetParam().versionFile);
    WriteFile(app_.Path() / "Beta.ini", "[Edition]\r\nv=A\r\nt=2011-1-1\r\n");
    OpenNormally();
    // The window is up first; the check runs beside it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->EndRequested(); }, kWaitMs));
    EXPECT_EQ(Log(), (std::vector<std::string>{Line("当前版本：A"), Line("最新版本："),
                                               Line("最后更新时间：2011-1-1")}));
    window_.reset();
    EXPECT_TRUE(PackageRequests().empty());
    EXPECT_EQ(update::LoadInstalledVersion(test::Folder(app_)).version, "A");
}

// Sizes: "TimeLinePaddedPast64KiB" is 3 + 8 + 65525 + 3 = 65539 bytes, just over 65536.
// "HugeTimeLine" is 3 + 65525 + 2 = 65530 bytes, under that limit, but its second line is 65525
// digits long.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableVersionFile,
    ::testing::Values(UnusableCase{"OneLine", "B\r\n"},
                      UnusableCase{"TimeLinePaddedPast64KiB",
                                   "B\r\n2024-5-6" + std::string(65525, ' ') + "x\r\n"},
                      UnusableCase{"HugeTimeLine", "B\r\n" + std::string(65525, '1') + "\r\n"},
                      UnusableCase{"TimeNotADate", "B\r\nyesterday\r\n"}),
    [](const ::testing::TestParamInfo<UnusableCase>& info) { return info.param.name; });

// With or without "Beta.ini" in the program folder before the update.
class FullUpdate : public RenovaWindowTest, public ::testing::WithParamInterface<bool> {};

// No public key is set, so this unsigned package is installed. The parameter decides whether
// "Beta.ini" exists beforehand.
TEST_P(FullUpdate, InstallsRecordsStartsBrowserAndExits) {
    const bool hasRecord = GetParam();
    WriteFile(work_.Path() / "staging" / "KelboIE", kBrowserScript, 0755);
    WriteFile(work_.Path() / "staging" / "skin" / "new" / "a.png", "png");
    std::string package = MakePackage();
    // Keeping the package under 1 KB makes the progress label read "0KB /0KB" and keeps it below
    // the 100 KB mark mentioned further down.
    ASSERT_LT(package.size(), 1024u);
    server_.SetVersionFile("B\r\n2024-5-6\r\n");
    server_.SetPackage(package);
    WriteFile(app_.Path() / "KelboIE", "old browser", 0755);
    if (hasRecord) WriteFile(app_.Path() / "Beta.ini", "[Edition]\r\nv=A\r\nt=2011-1-1\r\n");

    OpenNormally();
    ASSERT_TRUE(WaitForExitEnabled());

    std::vector<std::string> log = Log();
    std::vector<std::string> expected = {
        Line("当前版本：") + (hasRecord ? "A" : ""),
        Line("最新版本：B"),
        Line("最后更新时间：") + (hasRecord ? "2011-1-1" : ""),
        Line("开始下载软件更新包..."),
        Line("更新包下载完毕..."),
        Line("开始解压更新包..."),
        // entries in the order 7z stored them
    };
    // Six fixed lines, then the two archive entries, then the closing line: 6 + 2 + 1 =
    // expected.size() + 3.
    ASSERT_EQ(log.size(), expected.size() + 3);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 6), expected);
    // Entry order is 7z's own, so the entries are sorted before comparing. Paths are logged with
    // backslashes.
    std::vector<std::string> entries(log.begin() + 6, log.end() - 1);
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"KelboIE", "skin\\new\\a.png"}));
    EXPECT_EQ(log.back(), Line("更新软件成功..."));

    // Exactly one request names the package, given as host and path. With no key, nothing else
    // naming "renova.zip" is fetched.
    EXPECT_EQ(PackageRequests(),
              (std::vector<std::string>{"update.kelbo.com /qzConfig/renova/renova.zip"}));
    EXPECT_EQ(Find<QLabel>("L_Pos")->text(), "0KB /0KB");
    // Under 100 KB the bar stands still rather than running a busy animation.
    EXPECT_EQ(Find<QProgressBar>("Live_Progress")->maximum(), 1);
    EXPECT_EQ(Find<QProgressBar>("Live_Progress")->value(), 0);
    EXPECT_EQ(ReadFile(app_.Path() / "skin" / "new" / "a.png"), "png");
    // A missing record is created, so the browser does not hand off again.
    EXPECT_EQ(ReadFile(app_.Path() / "Beta.ini"), "[Edition]\r\nv=B\r\nt=2024-5-6\r\n");
    // The new browser script was started once after the install.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return ReadFile(app_.Path() / "browser-starts") == "started\n"; }, kWaitMs));
    // "renova.bug" stays while the window lives and is removed only when it is destroyed, as
    // checked at the end.
    EXPECT_TRUE(std::filesystem::exists(app_.Path() / "renova.bug"));

    // After a success, "退出" hides the window and starts the browser a second time.
    Find<QPushButton>("B_Exit")->click();
    EXPECT_FALSE(window_->isVisible());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return ReadFile(app_.Path() / "browser-starts") == "started\nstarted\n"; }, kWaitMs));
    window_.reset();
    EXPECT_FALSE(std::filesystem::exists(app_.Path() / "renova.bug"));
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutRecord, FullUpdate, ::testing::Bool());

// 102400 bytes is exactly 100 KB, so the label reads "100KB /100KB" even though the content cannot
// be unpacked.
TEST_F(RenovaWindowTest, PackageOfOneHundredKbThatIsNotAZipChangesNothing) {
    server_.SetVersionFile("B\r\n2024-5-6\r\n");
    server_.SetPackage(std::string(102400, 'x'));
    WriteFile(app_.Path() / "KelboIE", kBrowserScript, 0755);
    WriteFile(app_.Path() / "Beta.ini", "[Edition]\r\nv=A\r\n");
    auto before = ProgramFiles();

    OpenNormally();
    ASSERT_TRUE(WaitForExitEnabled());

    // All arrived, but the update failed: the bar must not say it went well.
    auto* bar = Find<QProgressBar>("Live_Progress");
    EXPECT_EQ(bar->maximum(), 1);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(Find<QLabel>("L_Pos")->text(), "100KB /100KB");
    std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 4u);
    // The last four log lines are: download done, unpacking started, the failure line, and the
    // user-facing sentence for a damaged archive.
    EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()),
              (std::vector<std::string>{Line("更新包下载完毕..."), Line("开始解压更新包..."),
                                        Line("更新软件失败..."),
                                        LogText(FailureSentence(FailureKind::ArchiveDamaged))}));
    // The technical reason goes to the log file.
    EXPECT_TRUE(LoggedToFile("renova.bug"));
    window_.reset();
    // Nothing in the program folder changed and A is still installed, but a failure for B is now
    // recorded.
    EXPECT_EQ(ProgramFiles(), before);
    EXPECT_EQ(update::LoadInstalledVersion(test::Folder(app_)).version, "A");
    ASSERT_TRUE(Failure());
    EXPECT_EQ(Failure()->version, "B");
}

// Two MiB of noise that does not compress, sent slowly, keeps the download running when the window
// is destroyed.
TEST_F(RenovaWindowTest, ClosingDuringDownloadInstallsNothing) {
    std::string noise(2 * 1024 * 1024, '\0');
    uint32_t state = 7;
    for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    WriteFile(work_.Path() / "staging" / "KelboIE", noise, 0755);
    server_.SetPackage(MakePackage());
    server_.SetTrickle(8192, 20);
    server_.SetVersionFile("B\r\n2024-5-6\r\n");
    WriteFile(app_.Path() / "KelboIE", kBrowserScript, 0755);
    WriteFile(app_.Path() / "Beta.ini", "[Edition]\r\nv=A\r\n");
    auto before = Snapshot(app_.Path());

    OpenNormally();
    // The first progress report: the transfer is under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Find<QLabel>("L_Pos")->text().isEmpty(); }, kWaitMs));
    window_.reset();

    // Nothing installed; the close counts as a failure, so the browser's
    // next start opens it instead of handing off again.
    before.erase("Beta.ini");
    EXPECT_EQ(ProgramFiles(), before);
    ASSERT_TRUE(Failure());
    EXPECT_EQ(Failure()->version, "B");
    EXPECT_FALSE(update::ShouldHandOff("B", "A", Failure(), std::time(nullptr)));
    // The transfer was cut off, not waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server_.PackageRequestEnded(); }, kWaitMs));
    EXPECT_FALSE(server_.PackageSentFully());
}

// status is the HTTP status the package is served with. stallAfter is how many bytes are sent
// before the server goes silent, where npos means it never stalls.
struct FailedDownloadCase {
    const char* name;
    int status;
    size_t stallAfter;
    FailureKind kind;  // what the user is told
};

void PrintTo(const FailedDownloadCase& c, std::ostream* os) { *os << c.name; }

class FailedDownload : public RenovaWindowTest,
                       public ::testing::WithParamInterface<FailedDownloadCase> {};

// A server that answers with an error or stops sending mid-way: the log says
// so and "退出" lets the user leave.
TEST_P(FailedDownload, OffersExit) {
    server_.SetVersionFile("B\r\n2024-5-6\r\n");
    // 200000 bytes gives the stall case, at 1000 bytes, plenty still to send.
    server_.SetPackage(std::string(200000, 'x'));
    server_.SetPackageStatus(GetParam().status);
    server_.SetStallAfter(GetParam().stallAfter);
    WriteFile(app_.Path() / "Beta.ini", "[Edition]\r\nv=A\r\n");
    auto before = ProgramFiles();

    OpenNormally();
    ASSERT_TRUE(WaitForExitEnabled());

    std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 2u);
    // A 404 leads to ServerRefused, and a stall after 1000 bytes with status 200 leads to
    // TimedOut. Either way the download-failed line comes just before the sentence.
    EXPECT_EQ(log[log.size() - 2], Line("下载更新包失败..."));
    EXPECT_EQ(log.back(), LogText(FailureSentence(GetParam().kind)));
    // The bar must not show progress for a download that failed.
    EXPECT_EQ(Find<QProgressBar>("Live_Progress")->value(), 0);
    window_.reset();
    EXPECT_EQ(ProgramFiles(), before);
    ASSERT_TRUE(Failure());
    EXPECT_EQ(Failure()->version, "B");
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedDownload,
                         ::testing::Values(FailedDownloadCase{"NotFound", 404, std::string::npos,
                                                              FailureKind::ServerRefused},
                                           FailedDownloadCase{"SilentAfterFirstBytes", 200, 1000,
                                                              FailureKind::TimedOut}),
                         [](const ::testing::TestParamInfo<FailedDownloadCase>& info) {
                             return std::string(info.param.name);
                         });

// A renova built with a key installs only a package signed with it for the
// version the server offers, and refuses anything else before putting a file in place.
struct SignedCase {
    // installs is the expected outcome. release is the number put in the signature, installed is
    // the release= value written to "Beta.ini", own is what renova's separate release record
    // holds, and refusal is the log line expected when it refuses.
    const char* name;
    bool sameKey;
    const char* signedVersion;
    bool flipByte;
    bool withSignature;
    bool installs;
    uint64_t release = 5;        // signed; 0: a signature without a number
    const char* installed = "";  // Beta.ini's release key, none when empty
    const char* refusal = "更新包未通过签名验证...";
    const char* own = "";  // renova's own record of the release, none when empty
};

void PrintTo(const SignedCase& c, std::ostream* os) { *os << c.name; }

class SignedPackage : public RenovaWindowTest, public ::testing::WithParamInterface<SignedCase> {};

TEST_P(SignedPackage, InstallsOnlyWhatTheKeyVouchesFor) {
    const SignedCase& c = GetParam();
    const signing::KeyPair ours = signing::GenerateKeyPair();
    // A signature from a freshly made key must fail against ours.
    const signing::KeyPair signer = c.sameKey ? ours : signing::GenerateKeyPair();
    publicKey_ = ours.publicPem;
    WriteFile(work_.Path() / "staging" / "KelboIE", "new browser", 0755);
    std::string package = MakePackage();
    // The signature is made over the hash of the unmodified package. Flipping a byte afterwards
    // makes the served bytes differ from what was signed.
    WriteFile(work_.Path() / "signed.zip", package);
    const std::string signature =
        signing::SignPackage(signing::Sha256OfFile((work_.Path() / "signed.zip").string()),
                             c.signedVersion, c.release, signer.privatePem);
    if (c.flipByte) package[package.size() / 2] ^= 1;
    server_.SetVersionFile("B\r\n2024-5-6\r\n");
    server_.SetPackage(package);
    if (c.withSignature) server_.SetSignature(signature);
    WriteFile(app_.Path() / "KelboIE", kBrowserScript, 0755);
    // An empty installed value writes no release line at all.
    const std::string installed =
        *c.installed ? std::string("release=") + c.installed + "\r\n" : "";
    WriteFile(app_.Path() / "Beta.ini", "[Edition]\r\nv=A\r\n" + installed);
    // renova's own record is written only when the case gives one.
    if (*c.own) WriteFile(app_.Path() / update::kReleaseRecord, std::string(c.own) + "\r\n");
    auto before = ProgramFiles();

    OpenNormally();
    ASSERT_TRUE(WaitForExitEnabled());
    std::vector<std::string> log = Log();

    // On success, both "Beta.ini" and renova's own record hold the signed release number, and no
    // failure is left.
    if (c.installs) {
        window_.reset();
        EXPECT_EQ(log.back(), Line("更新软件成功..."));
        EXPECT_EQ(ReadFile(app_.Path() / "KelboIE"), "new browser");
        EXPECT_EQ(update::LoadInstalledVersion(test::Folder(app_)).release, c.release);
        EXPECT_EQ(update::LoadReleaseRecord(test::Folder(app_)), c.release);
        EXPECT_FALSE(Failure());
        return;
    }
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], Line(c.refusal));
    // Any refusal text other than the signature one is the older-release refusal, which leads to
    // the OlderRelease sentence.
    const bool older = std::string_view(c.refusal) != "更新包未通过签名验证...";
    EXPECT_EQ(log.back(), LogText(FailureSentence(older ? FailureKind::OlderRelease
                                                        : FailureKind::BadSignature)));
    // No case that is refused gets as far as unpacking.
    EXPECT_EQ(std::count(log.begin(), log.end(), Line("开始解压更新包...")), 0);
    // An old release is refused from its small signature file, before any download.
    if (older) {
        // When an older release is refused, every request naming the package must be the
        // signature, never the archive itself.
        for (const std::string& request : PackageRequests()) {
            EXPECT_NE(request.find(".sig"), std::string::npos) << request;
        }
    }
    // The title bar's close after a failure opens the browser, as "退出" does.
    window_->close();
    window_.reset();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::filesystem::exists(app_.Path() / "browser-starts"); }, kWaitMs));
    // "browser-starts" was created by the browser, not renova, so it is removed before comparing
    // with the snapshot.
    auto after = ProgramFiles();
    after.erase("browser-starts");
    EXPECT_EQ(after, before);
    EXPECT_EQ(update::LoadInstalledVersion(test::Folder(app_)).version, "A");
    ASSERT_TRUE(Failure());
    EXPECT_EQ(Failure()->version, "B");
}

// Worked cases: 8 over 7 installs, while 6 or 7 over 7 is refused. A signature without a number
// (0) is refused even with nothing installed. Release 9 signed for A fails as a bad signature.
// When renova's own record says 7, a "Beta.ini" of "abc", -5, 21 digits or 2 does not let 6 in. A
// "Beta.ini" inflated to 999999999999999999 does not block 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignedPackage,
    ::testing::Values(
        SignedCase{"Good", true, "B", false, true, true},
        SignedCase{"GoodVersionWithBlanks", true, " B ", false, true, true},
        SignedCase{"OtherKey", false, "B", false, true, false},
        SignedCase{"OtherVersion", true, "A", false, true, false},
        SignedCase{"FlippedByte", true, "B", true, true, false},
        SignedCase{"MissingSignature", true, "B", false, false, false},
        // Rollback: only a greater release number replaces the installed one.
        SignedCase{"NewerRelease", true, "B", false, true, true, 8, "7"},
        SignedCase{"OlderRelease", true, "B", false, true, false, 6, "7",
                   "服务器上的版本不比已安装的新，不予安装..."},
        SignedCase{"EqualRelease", true, "B", false, true, false, 7, "7",
                   "服务器上的版本不比已安装的新，不予安装..."},
        SignedCase{"NoReleaseNumber", true, "B", false, true, false, 0, "",
                   "服务器上的版本不比已安装的新，不予安装..."},
        SignedCase{"ReleaseSignedForAnotherVersion", true, "A", false, true, false, 9, "7"},
        // A damaged or lowered "Beta.ini" opens no rollback: renova's own
        // record of release 7 still holds.
        SignedCase{"GarbageRecordedRelease", true, "B", false, true, false, 6, "abc",
                   "服务器上的版本不比已安装的新，不予安装...", "7"},
        SignedCase{"NegativeRecordedRelease", true, "B", false, true, false, 6, "-5",
                   "服务器上的版本不比已安装的新，不予安装...", "7"},
        SignedCase{"TwentyOneDigitRelease", true, "B", false, true, false, 6,
                   "123456789012345678901", "服务器上的版本不比已安装的新，不予安装...", "7"},
        SignedCase{"LoweredRecordedRelease", true, "B", false, true, false, 6, "2",
                   "服务器上的版本不比已安装的新，不予安装...", "7"},
        SignedCase{"NewerThanBothRecords", true, "B", false, true, true, 8, "abc", "", "7"},
        // An inflated "Beta.ini" blocks nothing: the next release installs
        // and both records then hold it.
        SignedCase{"InflatedRecordedRelease", true, "B", false, true, true, 8, "999999999999999999",
                   "", "7"}),
    [](const ::testing::TestParamInfo<SignedCase>& info) { return std::string(info.param.name); });

// The version file's signed statement: a replay of an older one is refused
// before any download; an expired one still updates, saying that renova
// cannot confirm it is the newest.
struct StatementCase {
    const char* name;
    int64_t signedAgo;   // seconds before now
    int64_t expiresIn;   // seconds after now (negative: expired)
    int64_t newestSeen;  // seconds before now (-1: nothing seen yet)
    bool installs;
    // unconfirmed means the unconfirmed notice appears exactly once in the log.
    bool unconfirmed;
};

void PrintTo(const StatementCase& c, std::ostream* os) { *os << c.name; }

class VersionStatement : public RenovaWindowTest,
                         public ::testing::WithParamInterface<StatementCase> {};

TEST_P(VersionStatement, ReplayIsRefusedExpiryIsSaid) {
    const StatementCase& c = GetParam();
    const int64_t now = std::time(nullptr);
    const signing::KeyPair key = signing::GenerateKeyPair();
    publicKey_ = key.publicPem;
    // With a data folder set, renova remembers the newest statement time it has seen there.
    dataFolder_ = test::Folder(work_) + "data/";
    std::filesystem::create_directories(dataFolder_);
    // A case with newestSeen of -1 leaves the data folder empty.
    if (c.newestSeen >= 0) update::RecordNewestStatement(dataFolder_, now - c.newestSeen);
    WriteFile(work_.Path() / "staging" / "KelboIE", "new browser", 0755);
    const std::string package = MakePackage();
    WriteFile(work_.Path() / "signed.zip", package);
    server_.SetPackage(package);
    // The package is signed for release 8, above the installed 7, so only the statement check can
    // refuse it.
    server_.SetSignature(signing::SignPackage(
        signing::Sha256OfFile((work_.Path() / "signed.zip").string()), "B", 8, key.privatePem));
    const std::string versionFile = "B\r\n2024-5-6\r\n";
    server_.SetVersionFile(versionFile);
    // The statement covers the exact version file bytes, with its signing time and expiry as
    // absolute times.
    server_.SetVersionStatement(signing::SignStatement(
        versionFile, {signing::kVersionStatement, now - c.signedAgo, now + c.expiresIn},
        key.privatePem));
    WriteFile(app_.Path() / "KelboIE", kBrowserScript, 0755);
    WriteFile(app_.Path() / "Beta.ini", "[Edition]\r\nv=A\r\nrelease=7\r\n");

    OpenNormally();
    ASSERT_TRUE(WaitForExitEnabled());
    const std::vector<std::string> log = Log();
    window_.reset();
    EXPECT_EQ(std::count(log.begin(), log.end(), Line(update::kUnconfirmedNotice)),
              c.unconfirmed ? 1 : 0);
    EXPECT_EQ(ReadFile(app_.Path() / "KelboIE") == "new browser", c.installs);
    if (!c.installs) {
        EXPECT_NE(std::find(log.begin(), log.end(), Line(texts::kOlderRelease)), log.end());
        // A refusal happens before the archive is fetched, so either nothing naming the package
        // was requested or the last such request was the signature.
        EXPECT_TRUE(PackageRequests().empty() ||
                    PackageRequests().back().find(".sig") != std::string::npos);
        EXPECT_TRUE(LoggedToFile("replayed"));
    }
    if (c.unconfirmed && c.installs) {
        EXPECT_TRUE(LoggedToFile("expired"));
    }
    // The newest statement seen only ever moves forward.
    EXPECT_EQ(update::LoadNewestStatement(dataFolder_),
              now - (c.newestSeen >= 0 ? std::min(c.newestSeen, c.signedAgo) : c.signedAgo));
}

// Seconds in a day, used for the offsets below.
constexpr int64_t kDay = 24 * 60 * 60;

// Fresh is signed 60 s ago against a newest-seen of one day ago, so it installs and the newest
// moves to now − 60. Expired has nothing seen, so it installs with the notice and the newest
// becomes now − 20 days. Replayed is signed 3 days ago against one day ago, so it is refused and
// the newest stays at now − 1 day.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionStatement,
    ::testing::Values(StatementCase{"Fresh", 60, 14 * kDay, kDay, true, false},
                      StatementCase{"Expired", 20 * kDay, -6 * kDay, -1, true, true},
                      StatementCase{"Replayed", 3 * kDay, 11 * kDay, kDay, false, true}),
    [](const ::testing::TestParamInfo<StatementCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kelbo::renova
