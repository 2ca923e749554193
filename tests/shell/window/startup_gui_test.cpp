// The browser's start with the real web engine offscreen: the first page is
// asked for and loads unseen while the version check runs, on a product page
// of the sandbox (reached as the proxy), and the update server on loopback
// answers only once that page has its title.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "browser/shell/core/qt_text.h"
#include "browser/shell/tabs/page_control.h"
#include "browser/shell/tabs/web_page.h"
#include "browser/shell/window/tfrm_main.h"
#include "tests/common/loopback.h"
#include "tests/common/temp_dir.h"
#include "tests/support/gui_wait.h"
#include "tests/support/sandbox_world.h"
#include "tools/kelbo-tool/cli.h"

namespace fs = std::filesystem;
using kelbo::test::SandboxWorld;
using kelbo::test::WaitFor;
using namespace kelbo::shell;

namespace {

// A product of the sandbox's catalogue: its title change starts a lookup.
const std::string kProductUrl = "http://item.taobao.com/item.htm?id=520000000001";
const QString kProductTitle = QStringLiteral("纯棉短袖T恤 男款 夏季新品");
const char* kInstalled = "v2.0 Build 250";

// The update server: its version file is answered only when the test opens the gate.
class GatedUpdateServer {
  public:
    explicit GatedUpdateServer(std::string version)
        : version_(std::move(version)), server_([this](httplib::Server& s) {
              s.Get("/qzConfig/renova/Beta.txt",
                    [this](const httplib::Request&, httplib::Response& r) {
                        std::unique_lock lock(mutex_);
                        opened_.wait(lock, [this] { return open_; });
                        r.set_content(version_ + "\r\n2026-1-1\r\n", "text/plain");
                    });
          }) {}
    ~GatedUpdateServer() { Open(); }
    void Open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    std::string Url() const { return server_.Url(""); }

  private:
    std::string version_;
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    kelbo::test::TestServer server_;
};

}  // namespace

// Update due: the page that loaded unseen is dropped with everything it
// reported; no tab, no record, no lookup at the gateway. No update: the tab
// opens on the page already loaded, and only then come its record and its
// lookups.
TEST(FirstPage, LoadsUnseenDuringTheVersionCheckAndShowsOnlyWithoutAnUpdate) {
    SandboxWorld& world = SandboxWorld::Instance();
    const std::string sandboxConfig = world.MakeCommon()->AppkeyUrl;
    struct Case {
        const char* name;
        const char* serverVersion;
        StartupOutcome outcome;
    } cases[] = {
        {"update due", "v2.0 Build 300", StartupOutcome::HandedOff},
        {"no update", kInstalled, StartupOutcome::Running},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kelbo::test::TempDir folder;
        GatedUpdateServer updates(c.serverVersion);
        std::ostringstream out, err;
        ASSERT_EQ(kelbo::tool::RunTool(
                      {"make-settings", "--out", (folder.Path() / "st.dat").string(), "--home",
                       "http://www.kelbo.com/", "--renova", updates.Url(), "--appkey",
                       sandboxConfig, "--default", kProductUrl, "--nick", "nick"},
                      out, err),
                  0)
            << err.str();
        std::ofstream(folder.Path() / "Beta.ini")
            << "[Edition]\r\nv=" << kInstalled << "\r\nt=2026-1-1\r\n";

        const int gatewayBefore = world.GatewayRequests();
        Tfrm_Main window;
        QSignalSpy loaded(&window, &Tfrm_Main::FirstPageLoaded);
        bool shownBeforeDecided = false;
        // Inside the start's wait: the version check answers once the unseen
        // page has loaded, whose title must not have made a record yet.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* view = window.findChild<TWebView*>();
            if (view == nullptr) return;
            shownBeforeDecided = shownBeforeDecided || view->isVisible() || window.isVisible();
            if (!view->title().contains(kProductTitle) || view->page()->isLoading()) return;
            EXPECT_FALSE(window.Session().Records().FindTab(0).has_value());
            EXPECT_EQ(window.Page_IE->PageCount(), 0);
            EXPECT_EQ(world.GatewayRequests(), gatewayBefore);
            updates.Open();
            watch.stop();
        });
        watch.start(10);

        const StartupResult result =
            window.FormCreate(folder.Path().string() + "/", kelbo::test::kWaitMs);
        ASSERT_EQ(result.outcome, c.outcome);
        EXPECT_FALSE(shownBeforeDecided);
        EXPECT_FALSE(watch.isActive()) << "the version check answered before the page loaded";

        if (c.outcome == StartupOutcome::HandedOff) {
            EXPECT_EQ(window.findChild<TWebView*>(), nullptr);
            QTest::qWait(1000);  // time for anything held to come out
            EXPECT_EQ(window.Page_IE->PageCount(), 0);
            EXPECT_FALSE(window.Session().Records().FindTab(0).has_value());
            EXPECT_EQ(loaded.count(), 0);
            EXPECT_EQ(world.GatewayRequests(), gatewayBefore);
            continue;
        }
        // Shown with its page already loaded, its record made after the tab.
        EXPECT_EQ(window.Page_IE->PageCount(), 1);
        const auto record = window.Session().Records().FindTab(0);
        ASSERT_TRUE(record.has_value());
        EXPECT_TRUE(FromGbk(record->Title).contains(kProductTitle));
        EXPECT_EQ(record->Url, kProductUrl);
        EXPECT_EQ(loaded.count(), 0) << "loaded counts once the window shows the page";
        window.show();
        EXPECT_EQ(loaded.count(), 1);
        EXPECT_TRUE(
            WaitFor([&] { return window.Session().Records().FindTab(0)->Price.size() > 0; }));
        EXPECT_GT(world.GatewayRequests(), gatewayBefore);
    }
}
