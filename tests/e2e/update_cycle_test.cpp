// The whole update cycle with the real programs on the sandbox: release A is
// installed, the server offers release B. KelboIE hands off to renova and
// ends; renova installs B, records it and starts KelboIE again, which finds
// nothing to do and opens its first tab.
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>

#include "common/ini.h"
#include "common/package_signature.h"
#include "sandbox/sandbox.h"
#include "tests/updater/test_support.h"
#include "tools/kelbo-tool/cli.h"

namespace {

namespace fs = std::filesystem;
using kelbo::test::ReadFile;
using kelbo::test::TempDir;
using kelbo::test::WriteFile;

constexpr int kWaitMs = 120000;  // generous; every wait ends as soon as it can

// The programs this test started, directly or through each other, are those
// running from its program folder; each leads its own process group (a
// detached start makes a new session), which also holds the web engine's helpers.
void EndProgramsRunningFrom(const fs::path& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        fs::path exe = fs::read_symlink(entry.path() / "exe", error);
        if (error || exe.string().rfind(folder.string() + "/", 0) != 0) continue;
        const pid_t pid = std::stoi(name);
        if (::getpgid(pid) == pid) ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
    }
}

class UpdateCycleTest : public ::testing::Test {
  protected:
    UpdateCycleTest() {
        fs::create_directories(Program());
        fs::create_directories(runtime_.Path() / "run");
        fs::copy(KELBO_SANDBOX_BUILD_DATA, root_.Path() / "data", fs::copy_options::recursive);
    }
    ~UpdateCycleTest() override { EndProgramsRunningFrom(Program()); }

    fs::path Program() const { return root_.Path() / "program"; }
    fs::path Data() const { return root_.Path() / "data"; }

    void Tool(const std::vector<std::string>& args) {
        std::ostringstream out, err;
        ASSERT_EQ(kelbo::tool::RunTool(args, out, err), 0) << err.str();
    }

    // Release A in the program folder, release B on the update server.
    void InstallAAndPublishB() {
        for (const fs::path& folder : {Program(), root_.Path() / "release-b"}) {
            fs::create_directories(folder);
            fs::copy_file(KELBO_IE_PATH, folder / "KelboIE");
            fs::copy_file(RENOVA_PATH, folder / "renova");
        }
        fs::copy_file(Data() / "settings" / "st.dat", Program() / "st.dat");
        WriteFile(Program() / "Beta.ini", "[Edition]\r\nv=A\r\nt=2011-1-1\r\nrelease=1\r\n");
        WriteFile(root_.Path() / "release-b" / "release-b.txt", "B");
        // Signed with the key this build's renova trusts.
        Tool({"make-package", "--out", (Data() / "update" / "renova.zip").string(), "--sign",
              KELBO_UPDATE_TEST_PRIVATE_KEY, "--version", "B", "--release", "2",
              (root_.Path() / "release-b").string()});
        WriteFile(Data() / "update" / "Beta.txt", "B\r\n2024-5-6\r\n");
        // The operator's daily statement, so neither program doubts the version file.
        Tool({"sign-version", "--key", KELBO_UPDATE_TEST_PRIVATE_KEY,
              (Data() / "update" / "Beta.txt").string()});
    }

    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    int CountRequests(const std::string& part) {
        int count = 0;
        for (const std::string& line : Requests()) count += line.find(part) != std::string::npos;
        return count;
    }

    std::unique_ptr<QProcess> StartBrowser(int port, const fs::path& screenshot) {
        const QString proxy = "http://127.0.0.1:" + QString::number(port);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        env.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--proxy-server=" + proxy);
        env.insert("http_proxy", proxy);
        if (!tlsRoots_.empty()) {
            env.insert("https_proxy", proxy);
            env.insert("CURL_CA_BUNDLE", QString::fromStdString(tlsRoots_.string()));
        }
        env.remove("no_proxy");
        env.remove("NO_PROXY");
        env.insert("KELBO_MESSAGES_TO_STDERR", "1");
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((runtime_.Path() / "run").string()));
        env.insert("KELBO_DATA_DIR", QString::fromStdString((runtime_.Path() / "data").string()));
        env.insert("HOME", QString::fromStdString(runtime_.Path().string()));
        env.insert("KELBO_SCREENSHOT", QString::fromStdString(screenshot.string()));
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(QString::fromStdString(Program().string()));
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(QString::fromStdString((Program() / "KelboIE").string()), {});
        EXPECT_TRUE(process->waitForStarted(kWaitMs));
        return process;
    }

    kelbo::sandbox::SandboxOptions SandboxOptions() {
        kelbo::sandbox::SandboxOptions options;
        options.dataDir = Data();
        options.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(line);
        };
        return options;
    }

    // The browser hands off to renova and ends; renova installs B and starts
    // the browser again, whose first page then loads.
    void UpdateToB(int port) {
        const fs::path screenshot = root_.Path() / "first-page.png";
        auto firstBrowser = StartBrowser(port, screenshot);
        ASSERT_TRUE(firstBrowser->waitForFinished(kWaitMs));
        EXPECT_EQ(firstBrowser->exitCode(), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(screenshot); }, kWaitMs))
            << "the browser never came back with its first page";
        EXPECT_EQ(ReadFile(Program() / "release-b.txt"), "B");
        EXPECT_EQ(ReadFile(Program() / "Beta.ini"),
                  "[Edition]\r\nv=B\r\nt=2024-5-6\r\nrelease=2\r\n");
    }

    // The sandbox's settings with every service address https.
    void SettingsOverHttps() {
        const kelbo::IniText plain(
            ReadFile(fs::path(KELBO_SANDBOX_SOURCE_DATA) / "settings" / "config.plain.ini"));
        const auto https = [&plain](const char* key) {
            const std::string url = plain.ReadString("config", key, "");
            return url.rfind("http://", 0) == 0 ? "https://" + url.substr(7) : url;
        };
        fs::remove(Program() / "st.dat");
        Tool({"make-settings", "--out", (Program() / "st.dat").string(), "--home",
              https("HomePage"), "--renova", https("RenovaUrl"), "--appkey", https("AppkeyUrl"),
              "--default", https("default"), "--nick", plain.ReadString("config", "NickName", "")});
    }

    // The sandbox's CA for libcurl (CURL_CA_BUNDLE) and, as a user adds one
    // to the system's store, in the web engine's NSS store of the test's home.
    void TrustTlsRoots(const std::string& pem) {
        tlsRoots_ = root_.Path() / "test-ca.pem";
        WriteFile(tlsRoots_, pem);
        const fs::path store = runtime_.Path() / ".pki" / "nssdb";
        fs::create_directories(store);
        kelbo::test::RunShell(
            "certutil -N -d sql:" + kelbo::test::Quote(store.string()) +
            " --empty-password && certutil -A -d sql:" + kelbo::test::Quote(store.string()) +
            " -n kelbo-sandbox-test-ca -t C,, -i " + kelbo::test::Quote(tlsRoots_.string()));
    }

    TempDir root_;
    TempDir runtime_;
    fs::path tlsRoots_;  // CA certificates the programs trust for https; none: the system's
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

TEST_F(UpdateCycleTest, BrowserHandsOffUpdaterInstallsAndBrowserComesBackUpToDate) {
    InstallAAndPublishB();
    kelbo::sandbox::Sandbox sandbox(SandboxOptions());
    UpdateToB(sandbox.Start(0));
    if (HasFatalFailure()) return;
    EXPECT_EQ(CountRequests("/qzConfig/renova/renova.zip "), 1);
    EXPECT_EQ(CountRequests("/qzConfig/renova/renova.zip.sig"), 1);
    // The browser twice and the updater once asked for the version, and its statement.
    EXPECT_EQ(CountRequests("/qzConfig/renova/Beta.txt "), 3);
    EXPECT_EQ(CountRequests("/qzConfig/renova/Beta.txt.sig"), 3);
    EXPECT_GT(std::stoll(ReadFile(runtime_.Path() / "data" / "version-statement")), 0);
    EXPECT_GE(CountRequests("/qzConfig/appkey.ini"), 1);  // the second start went on normally
}

// The same cycle with every address https, the first page's too, as an
// operator with TLS publishes them: the sandbox's sites behind a certificate
// from its test CA, which libcurl and the web engine are told to trust as a
// system store would, reached through the proxy by CONNECT. Nothing of the
// cycle goes in plain HTTP.
TEST_F(UpdateCycleTest, TheWholeCycleOverHttps) {
    InstallAAndPublishB();
    SettingsOverHttps();
    kelbo::sandbox::SandboxOptions options = SandboxOptions();
    options.tls = true;
    kelbo::sandbox::Sandbox sandbox(options);
    const int port = sandbox.Start(0);
    TrustTlsRoots(sandbox.TlsAuthorityPem());
    UpdateToB(port);
    if (HasFatalFailure()) return;
    EXPECT_EQ(CountRequests("https://update.kelbo.com /qzConfig/renova/renova.zip "), 1);
    EXPECT_EQ(CountRequests("https://update.kelbo.com /qzConfig/renova/renova.zip.sig"), 1);
    EXPECT_EQ(CountRequests("https://update.kelbo.com /qzConfig/renova/Beta.txt "), 3);
    EXPECT_GE(CountRequests("https://config.kelbo.com /qzConfig/appkey.ini"), 1);
    EXPECT_GE(CountRequests("GET https://www.kelbo.com / 200"), 1);  // the engine's first page
    for (const char* host : {" update.kelbo.com ", " config.kelbo.com ", " www.kelbo.com "}) {
        EXPECT_EQ(CountRequests(host), 0) << host;
    }
}

// A broken release is tried once: renova fails, says why and records it, and
// the next start of the browser opens its first page instead of handing off
// again. The program folder keeps release A.
struct BrokenRelease {
    const char* name;
    std::function<void(const fs::path& data)> breakIt;
};

void PrintTo(const BrokenRelease& c, std::ostream* os) { *os << c.name; }

class BrokenReleaseTest : public UpdateCycleTest,
                          public ::testing::WithParamInterface<BrokenRelease> {};

TEST_P(BrokenReleaseTest, IsTriedOnceAndTheBrowserThenOpens) {
    InstallAAndPublishB();
    GetParam().breakIt(Data() / "update");
    const auto before = kelbo::test::Snapshot(Program());
    kelbo::sandbox::Sandbox sandbox(SandboxOptions());
    const int port = sandbox.Start(0);
    const fs::path screenshot = root_.Path() / "first-page.png";

    auto firstBrowser = StartBrowser(port, screenshot);
    ASSERT_TRUE(firstBrowser->waitForFinished(kWaitMs));
    // renova records the failure and waits for "退出" (or has ended).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ReadFile(Program() / "Beta.ini").find("[Failure]") != std::string::npos; },
        kWaitMs));
    EXPECT_FALSE(fs::exists(screenshot));

    auto secondBrowser = StartBrowser(port, screenshot);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(screenshot); }, kWaitMs))
        << "the browser handed off again instead of opening";
    // Neither a version file renova cannot use nor an older release costs a download.
    const std::string name = GetParam().name;
    EXPECT_EQ(CountRequests("/qzConfig/renova/renova.zip "),
              name == "OneLineVersionFile" || name == "OlderRelease" ? 0 : 1);
    auto after = kelbo::test::Snapshot(Program());
    after.erase("Beta.ini");
    auto expected = before;
    expected.erase("Beta.ini");
    after.erase("renova.bug");  // the package waits beside the open updater window
    EXPECT_EQ(after, expected);
    EXPECT_NE(ReadFile(Program() / "Beta.ini").find("v=A"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenReleaseTest,
    ::testing::Values(
        BrokenRelease{"TamperedPackage",
                      [](const fs::path& update) {
                          std::string bytes = ReadFile(update / "renova.zip");
                          bytes[bytes.size() / 2] ^= 1;
                          WriteFile(update / "renova.zip", bytes);
                      }},
        BrokenRelease{"MissingPackage",
                      [](const fs::path& update) { fs::remove(update / "renova.zip"); }},
        // A validly signed package whose release number is not above the installed one.
        BrokenRelease{"OlderRelease",
                      [](const fs::path& update) {
                          WriteFile(
                              update / "renova.zip.sig",
                              kelbo::signing::SignPackage(
                                  kelbo::signing::Sha256OfFile((update / "renova.zip").string()),
                                  "B", 1, ReadFile(KELBO_UPDATE_TEST_PRIVATE_KEY)));
                      }},
        BrokenRelease{"OneLineVersionFile",
                      [](const fs::path& update) { WriteFile(update / "Beta.txt", "B\r\n"); }}),
    [](const ::testing::TestParamInfo<BrokenRelease>& info) {
        return std::string(info.param.name);
    });

}  // namespace
