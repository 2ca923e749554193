// The cashback engine in the main window with the real web engine offscreen:
// product pages reached through a proxy that stands in for the marketplaces
// and the gateway.
#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>
#include <QTest>
#include <condition_variable>
#include <cstdlib>
#include <memory>

#include "browser/cashback/commission_lookup.h"
#include "browser/services/keys.h"
#include "browser/services/value_cipher.h"
#include "browser/shell/hint_bar.h"
#include "browser/shell/page_control.h"
#include "browser/shell/qt_text.h"
#include "browser/shell/tfrm_main.h"
#include "tests/common/loopback.h"

using kelbo::TCommon;
using namespace kelbo::shell;

namespace {

constexpr int kWaitMs = 60000;  // generous; every wait ends as soon as it can
const std::string kMyPid = "mm_12345678_0_0";

template <typename Predicate>
bool WaitFor(Predicate predicate) {
    return QTest::qWaitFor(predicate, kWaitMs);
}

// The outside world as an HTTP proxy: product pages on any marketplace host,
// and the gateway answering one item for whatever id it is asked. The gateway
// can be held: its answers wait until released.
class World {
  public:
    World()
        : server_(
              [this](httplib::Server& s) {
                  s.Get("[\\s\\S]*", [this](const httplib::Request& req, httplib::Response& res) {
                      Serve(req, res);
                  });
              },
              ManyWorkers()) {}
    ~World() { Release(); }

    int Port() const { return server_.Port(); }

    void Hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    int GatewayRequests() {
        std::lock_guard lock(mutex_);
        return gatewayRequests_;
    }

  private:
    // Held answers and the browser's kept-alive connections each take a worker.
    static std::unique_ptr<httplib::Server> ManyWorkers() {
        auto server = std::make_unique<httplib::Server>();
        // The server takes ownership of the queue it asks for.
        server->new_task_queue = [] { return std::make_unique<httplib::ThreadPool>(32).release(); };
        return server;
    }

    void Serve(const httplib::Request& req, httplib::Response& res) {
        if (req.path.find("gw.api.taobao.com/router/rest") != std::string::npos) {
            std::unique_lock lock(mutex_);
            ++gatewayRequests_;
            changed_.wait(lock, [this] { return !held_; });
            const std::string id = req.get_param_value("num_iids");
            res.set_content(
                "<taobaoke_items_convert_response><taobaoke_items><taobaoke_item><num_iid>" + id +
                    "</num_iid><title>T恤 " + id +
                    "</title><price>59.00</price><commission>12.50</commission></taobaoke_item>"
                    "</taobaoke_items><total_results>1</total_results>"
                    "</taobaoke_items_convert_response>",
                "text/xml; charset=utf-8");
            return;
        }
        res.set_content("<!DOCTYPE html><html><head><meta charset='utf-8'><title>Item " +
                            req.get_param_value("id") + "</title></head><body>item</body></html>",
                        "text/html; charset=utf-8");
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    int gatewayRequests_ = 0;
    kelbo::test::TestServer server_;
};

// One world per process: the web engine reads its proxy once.
World& TheWorld() {
    static World world;
    static const bool proxied = [] {
        const std::string proxy = "http://127.0.0.1:" + std::to_string(world.Port());
        setenv("http_proxy", proxy.c_str(), 1);
        unsetenv("no_proxy");
        unsetenv("NO_PROXY");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", ("--proxy-server=" + proxy).c_str());
        return true;
    }();
    (void)proxied;
    return world;
}

std::string Encipher(const std::string& plain, bool server) {
    kelbo::CipherKey key;
    if (server) {
        kelbo::TServerKey().GetKey(key);
    } else {
        kelbo::TClientKey().GetKey(key);
    }
    return kelbo::EncipherText(plain, key);
}

std::string ProductUrl(const std::string& id, bool inChannel) {
    std::string url = "http://item.taobao.com/item.htm?id=" + id;
    if (inChannel) url += "&ali_trackid=2:" + kMyPid + ":1735689600_201_1";
    return url;
}

// How many pixels of a colour family the hint bar shows right of the icon.
struct BarColours {
    int red = 0;
    int green = 0;
};

BarColours Colours(QWidget* panel) {
    const QImage image = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
    BarColours counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 26; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80) ++counts.red;
            if (c.green() > 90 && c.red() < 80 && c.blue() < 80) ++counts.green;
        }
    }
    return counts;
}

class CashbackTest : public ::testing::Test {
  protected:
    CashbackTest() : world_(TheWorld()) {
        auto common = std::make_unique<TCommon>("/nowhere/", nullptr);
        common->AppKeys.push_back({Encipher("21450001", true), Encipher("secret", true)});
        common->AppCount = 1;
        common->NickName = Encipher(kelbo::Utf8ToGbk("可宝返利"), false);
        common->ShopFan = 0.3f;
        common->MyPid = kMyPid;
        window_ = std::make_unique<Tfrm_Main>();
        window_->UseCommon(std::move(common));
        window_->resize(1000, 600);
        window_->show();
    }
    ~CashbackTest() override { world_.Release(); }

    std::optional<kelbo::TTabData> Record(int32_t id) const { return window_->Common->FindTab(id); }
    bool HasPrice(int32_t id) const {
        auto record = Record(id);
        return record && !record->Price.empty();
    }
    int32_t Open(const std::string& url) {
        const int32_t id = window_->TabCounter;
        window_->OpenTab(url, id);
        return id;
    }
    QWidget* Panel(int32_t id) const {
        return FindHintPanel(window_->FindTabSheet(QStringLiteral("Tab_%1").arg(id)));
    }
    QString Tooltip() const { return window_->B_IEKbx->toolTip(); }

    World& world_;
    std::unique_ptr<Tfrm_Main> window_;
};

}  // namespace

TEST_F(CashbackTest, ProductPageThroughTheAffiliateLinkShowsPriceAndCashback) {
    const int32_t id = Open(ProductUrl("520000000001", true));
    ASSERT_TRUE(WaitFor([&] { return HasPrice(id); }));
    const kelbo::TTabData record = *Record(id);
    EXPECT_EQ(record.ItemId, "520000000001");
    EXPECT_EQ(record.Price, "59.00");
    EXPECT_EQ(record.Cashback, "3.75");
    EXPECT_EQ(FromGbk(record.ItemTitle), QStringLiteral("T恤 520000000001"));

    ASSERT_TRUE(WaitFor([&] { return !Tooltip().isEmpty(); }));
    EXPECT_EQ(Tooltip(), QStringLiteral("售价 59.00，返现 3.75"));
    EXPECT_TRUE(window_->InChannel);
    EXPECT_EQ(window_->HintItemId, "520000000001");
    EXPECT_EQ(FromGbk(window_->SearchKeyword), QStringLiteral("T恤 520000000001"));

    QWidget* panel = Panel(id);
    ASSERT_TRUE(panel->isVisible());
    const BarColours colours = Colours(panel);
    EXPECT_GT(colours.red, 0) << "marketplace name and cashback";
    EXPECT_GT(colours.green, 0) << "the channel note";
}

TEST_F(CashbackTest, ProductPageOfAnyOtherAddressShowsTheSearchAdvice) {
    const int32_t id = Open(ProductUrl("520000000002", false));
    ASSERT_TRUE(WaitFor([&] { return HasPrice(id) && !Tooltip().isEmpty(); }));
    EXPECT_EQ(Tooltip(), QStringLiteral("售价 59.00，返现 3.75"));
    EXPECT_FALSE(window_->InChannel);
    EXPECT_TRUE(window_->HintItemId.empty() || window_->HintItemId == "520000000002");

    QWidget* panel = Panel(id);
    ASSERT_TRUE(panel->isVisible());
    const BarColours colours = Colours(panel);
    EXPECT_GT(colours.red, 0) << "the branded search's name";
    EXPECT_EQ(colours.green, 0) << "no channel note";
}

// A lookup that ends while its tab is in the background fills only that tab's
// record; the refresh concerns the active tab, and switching back shows it.
TEST_F(CashbackTest, BackgroundLookupShowsWhenItsTabIsActivatedAgain) {
    world_.Hold();
    const int32_t product = Open(ProductUrl("520000000003", true));
    ASSERT_TRUE(WaitFor([&] { return world_.GatewayRequests() >= 1; }));
    const int32_t other = Open("about:blank");
    world_.Release();
    ASSERT_TRUE(WaitFor([&] { return HasPrice(product); }));
    ASSERT_TRUE(WaitFor([&] { return !Tooltip().isEmpty(); }));
    EXPECT_EQ(Tooltip(), QStringLiteral("该商品没有返现"));  // the blank tab's record
    EXPECT_FALSE(HasPrice(other));

    window_->Page_IE->TabRow()->setCurrentIndex(0);  // the user switches back
    ASSERT_TRUE(WaitFor([&] { return Tooltip() == QStringLiteral("售价 59.00，返现 3.75"); }));
    EXPECT_EQ(window_->HintItemId, "520000000003");
}

// Closing the window with lookups still waiting on the gateway is immediate:
// nobody waits for them, they cut their fetch short and deliver nothing.
TEST_F(CashbackTest, ClosingWithLookupsInFlight) {
    world_.Hold();
    const int before = world_.GatewayRequests();
    for (int k = 0; k < 4; ++k) Open(ProductUrl("52000000010" + std::to_string(k), true));
    ASSERT_TRUE(WaitFor([&] { return world_.GatewayRequests() >= before + 4; }));
    ASSERT_GE(kelbo::TGetCommission::Running(), 4);
    window_->close();
    window_.reset();
    // The gateway still holds its answers: only the closed mailbox ends the workers.
    EXPECT_TRUE(WaitFor([] { return kelbo::TGetCommission::Running() == 0; }));
    QTest::qWait(50);  // a late queued call would land here, on a window that is gone
}
