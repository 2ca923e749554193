// The offer of an earlier crash's reports over the window, offscreen, sending
// through the sandbox (as the programs' proxy) to the update host's /crash.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "browser/shell/crash_offer/crash_offer.h"
#include "sandbox/sandbox.h"
#include "tests/common/temp_dir.h"
#include "tests/support/files.h"
#include "tests/support/gui_wait.h"

namespace fs = std::filesystem;
using kelbo::shell::OfferCrashReports;
using kelbo::shell::TCrashOffer;
using kelbo::test::ReadFile;
using kelbo::test::TempDir;
using kelbo::test::WaitFor;
using kelbo::test::WriteFile;

namespace {

// The reports go to this address, and the http_proxy the fixture sets sends the request to the
// sandbox.
const std::string kAddress = "http://update.kelbo.com/crash";

// The program name and the time appear both in the text and in each report's file name.
std::string Report(const std::string& program, int time) {
    return "KelboIE crash report 1\nprogram " + program + "\nversion 2.0\ntime " +
           std::to_string(time) + "\nsignal 11 SIGSEGV\naddress 0x0\n" + "frame 0 0x55d0c1a2b123 " +
           program + " 0x1a2b123 0a1b2c3d\n" +
           "log 2026-12-01 10:00:00.000 warning kelbo.browser: 上次的日志\nend\n";
}

// Returns the contents of the folder's files, sorted so that comparisons do not depend on
// directory order. A missing folder gives an empty list through the error_code instead of an
// exception.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> texts;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        texts.push_back(ReadFile(entry.path()));
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

// The fixture starts the sandbox on a free port and makes it the HTTP proxy, with no_proxy cleared
// so that loopback goes through it too. The sandbox writes each report it receives into received_.
// Two valid reports wait in data_'s crashes folder.
class CrashOfferTest : public ::testing::Test {
  protected:
    CrashOfferTest() : sandbox_(Options()) {
        const std::string proxy = "http://127.0.0.1:" + std::to_string(sandbox_.Start(0));
        setenv("http_proxy", proxy.c_str(), 1);
        unsetenv("no_proxy");
        unsetenv("NO_PROXY");
        window_.resize(800, 600);
        window_.show();
        WriteFile(Crashes() / "KelboIE-1765000000-10.crash", Report("KelboIE", 1765000000));
        WriteFile(Crashes() / "renova-1765000100-20.crash", Report("renova", 1765000100));
    }
    // The proxy is unset so that later tests in the process do not send through a sandbox that is
    // gone.
    ~CrashOfferTest() override { unsetenv("http_proxy"); }

    kelbo::sandbox::SandboxOptions Options() {
        kelbo::sandbox::SandboxOptions options;
        options.dataDir = KELBO_SANDBOX_BUILD_DATA;
        options.crashReportDir = received_.Path();
        return options;
    }
    fs::path Crashes() const { return data_.Path() / "crashes"; }
    fs::path Received() const { return received_.Path(); }

    TCrashOffer* Offer() { return window_.findChild<TCrashOffer*>(); }

    TempDir data_;
    TempDir received_;
    // Members are built in declaration order, so received_ already exists when Options() reads its
    // path here.
    kelbo::sandbox::Sandbox sandbox_;
    QWidget window_;
};

TEST_F(CrashOfferTest, EnterSendsEveryReportOnceAndTheyGo) {
    // Its text is not a full report, so reading the folder removes it.
    WriteFile(Crashes() / "KelboIE-1765000200-30.crash", "half a report");
    OfferCrashReports(&window_, Crashes().string(), kAddress);
    TCrashOffer* offer = Offer();
    ASSERT_NE(offer, nullptr);
    ASSERT_TRUE(WaitFor([&] { return offer->isVisible(); }));
    EXPECT_TRUE(offer->B_Send->isDefault());
    EXPECT_EQ(offer->B_Send->text(), QStringLiteral("发送错误报告"));
    EXPECT_EQ(offer->B_DontSend->text(), QStringLiteral("不发送"));
    EXPECT_EQ(offer->B_View->text(), QStringLiteral("查看报告内容"));
    // The unreadable one went as the folder was read, and is not offered.
    EXPECT_FALSE(fs::exists(Crashes() / "KelboIE-1765000200-30.crash"));
    EXPECT_TRUE(FilesIn(Received()).empty()) << "sent before the user said yes";

    // Return activates B_Send, the default button.
    QTest::keyClick(offer, Qt::Key_Return);
    // A report counts as sent only once the sandbox has it and its file has left the crashes
    // folder.
    ASSERT_TRUE(WaitFor([&] {
        return FilesIn(Received()).size() == 2 && FilesIn(Crashes()).empty();
    })) << FilesIn(Received()).size()
        << " received";
    EXPECT_EQ(FilesIn(Received()), (std::vector<std::string>{Report("KelboIE", 1765000000),
                                                             Report("renova", 1765000100)}));

    // Sent once: the next start has nothing to offer.
    OfferCrashReports(&window_, Crashes().string(), kAddress);
    // This gives an offer time to appear; none appears, because the folder is empty.
    QTest::qWait(100);
    EXPECT_EQ(Offer(), nullptr);
}

// The view joins the reports with a newline, oldest first, and leaves the offer open. "Don't send"
// empties the folder and posts nothing.
TEST_F(CrashOfferTest, TheViewShowsWhatWouldGoAndDontSendSendsNothing) {
    OfferCrashReports(&window_, Crashes().string(), kAddress);
    TCrashOffer* offer = Offer();
    ASSERT_NE(offer, nullptr);
    EXPECT_FALSE(offer->M_Report->isVisible());
    offer->B_View->click();
    EXPECT_TRUE(offer->M_Report->isVisible());
    EXPECT_EQ(offer->M_Report->toPlainText().toStdString(),
              Report("KelboIE", 1765000000) + "\n" + Report("renova", 1765000100));
    EXPECT_TRUE(offer->isVisible());

    offer->B_DontSend->click();
    ASSERT_TRUE(WaitFor([&] { return FilesIn(Crashes()).empty(); }));
    QTest::qWait(1000);  // time for a wrong send to arrive
    EXPECT_TRUE(FilesIn(Received()).empty());
}

// With an empty address, nothing is offered and only the ten newest of the twelve reports stay.
// The fixture's two have the lowest times, so they are the ones removed.
TEST_F(CrashOfferTest, WithoutAnAddressNothingIsOfferedAndTheNewestTenStay) {
    for (int i = 0; i < 10; ++i) {
        WriteFile(Crashes() / ("KelboIE-" + std::to_string(1766000000 + i) + "-1.crash"),
                  Report("KelboIE", 1766000000 + i));
    }
    OfferCrashReports(&window_, Crashes().string(), "");
    QTest::qWait(100);
    EXPECT_EQ(Offer(), nullptr);
    EXPECT_EQ(FilesIn(Crashes()).size(), 10u);
    EXPECT_FALSE(fs::exists(Crashes() / "KelboIE-1765000000-10.crash"));
    EXPECT_FALSE(fs::exists(Crashes() / "renova-1765000100-20.crash"));
    EXPECT_TRUE(FilesIn(Received()).empty());
}

}  // namespace
