// The cashback engine in the main window with the real web engine offscreen,
// on the sandbox: its marketplace pages and its gateway, reached as a proxy,
// and the browser's settings and configuration made from its data.
#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <memory>

#include "browser/cashback/commission_lookup.h"
#include "browser/shell/cashback/cashback_controller.h"
#include "browser/shell/cashback/hint_bar.h"
#include "browser/shell/core/qt_text.h"
#include "browser/shell/tabs/page_control.h"
#include "browser/shell/tabs/web_page.h"
#include "browser/shell/window/tfrm_main.h"
#include "tests/support/controls.h"
#include "tests/support/gui_wait.h"
#include "tests/support/item_storm.h"
#include "tests/support/sandbox_world.h"
#include "tests/support/window_fixture.h"

using kelbo::test::SandboxWorld;
using kelbo::test::WaitFor;
using kelbo::test::Control;
using namespace kelbo::shell;

namespace {

// Products of the sandbox's catalogue: one reached through the service's
// affiliate link (its address carries MyPid), one at its plain address.
const std::string kInChannelItem = "520000000001";
const std::string kInChannelUrl =
    "http://item.taobao.com/item.htm?id=520000000001"
    "&ali_trackid=2:mm_12345678_0_0:1735689600_201_1";
const QString kInChannelTitle = QStringLiteral("纯棉短袖T恤 男款 夏季新品");
const std::string kPlainItem = "520000000003";
const std::string kPlainUrl = "http://detail.tmall.com/item.htm?id=520000000003";

// How many pixels right of the icon are red or green text.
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

class CashbackTest : public kelbo::test::WindowTest {
  protected:
    CashbackTest() : world_(SandboxWorld::Instance()) {
        ShowWindow(world_.MakeCommon(), QSize(1000, 600));
    }
    ~CashbackTest() override { world_.Sandbox().SetGatewayDelay(std::chrono::milliseconds(0)); }

    std::optional<kelbo::TTabData> Record(int32_t id) const {
        return window_->Session().Records().FindTab(id);
    }
    bool HasPrice(int32_t id) const {
        auto record = Record(id);
        return record && !record->Price.empty();
    }
    int32_t Open(const std::string& url) {
        const int32_t id = window_->Session().TabCounter();
        window_->OpenTab(url, id);
        return id;
    }
    // The colours of the tab's hint bar, which must be showing.
    BarColours ShownBar(int32_t id) const {
        QWidget* panel = FindHintPanel(Sheet(id));
        EXPECT_TRUE(panel->isVisible());
        return Colours(panel);
    }
    QString Tooltip() const { return Control<QPushButton>(*window_, "B_IEKbx")->toolTip(); }

    SandboxWorld& world_;
};

}  // namespace

TEST_F(CashbackTest, ProductPageThroughTheAffiliateLinkShowsPriceAndCashback) {
    const int32_t id = Open(kInChannelUrl);
    ASSERT_TRUE(WaitFor([&] { return HasPrice(id); }));
    const kelbo::TTabData record = *Record(id);
    EXPECT_EQ(record.ItemId, kInChannelItem);
    EXPECT_EQ(record.Price, "59.00");
    EXPECT_EQ(record.Cashback, "3.75");
    EXPECT_EQ(FromGbk(record.ItemTitle), kInChannelTitle);

    ASSERT_TRUE(WaitFor([&] { return !Tooltip().isEmpty(); }));
    EXPECT_EQ(Tooltip(), QStringLiteral("售价 59.00，返现 3.75"));
    EXPECT_TRUE(window_->Cashback()->Hint().InChannel());
    EXPECT_EQ(window_->Cashback()->Hint().HintItemId(), kInChannelItem);
    EXPECT_EQ(FromGbk(window_->Cashback()->Hint().SearchKeyword()), kInChannelTitle);

    const BarColours colours = ShownBar(id);
    EXPECT_GT(colours.red, 0) << "marketplace name and cashback";
    EXPECT_GT(colours.green, 0) << "the channel note";
}

TEST_F(CashbackTest, ProductPageAtAnyOtherAddressShowsTheSearchAdvice) {
    const int32_t id = Open(kPlainUrl);
    ASSERT_TRUE(WaitFor([&] { return HasPrice(id) && !Tooltip().isEmpty(); }));
    EXPECT_EQ(Tooltip(), QStringLiteral("售价 68.00，返现 2.33"));
    EXPECT_FALSE(window_->Cashback()->Hint().InChannel());
    EXPECT_EQ(window_->Cashback()->Hint().HintItemId(), kPlainItem);

    const BarColours colours = ShownBar(id);
    EXPECT_GT(colours.red, 0) << "the branded search's name";
    EXPECT_EQ(colours.green, 0) << "no channel note";
}

// A lookup that ends while its tab is in the background fills only that tab's
// record; the refresh concerns the active tab, and switching back shows it.
TEST_F(CashbackTest, BackgroundLookupShowsWhenItsTabIsActiveAgain) {
    const int32_t product = Open(kInChannelUrl);
    const int32_t blank = Open("about:blank");  // active before the product's title comes
    ASSERT_TRUE(WaitFor([&] { return HasPrice(product) && !Tooltip().isEmpty(); }));
    EXPECT_EQ(Tooltip(), QStringLiteral("该商品没有返现"));  // the blank tab's record
    EXPECT_FALSE(HasPrice(blank));

    window_->Page_IE->TabRow()->setCurrentIndex(0);  // the user switches back
    ASSERT_TRUE(WaitFor([&] { return Tooltip() == QStringLiteral("售价 59.00，返现 3.75"); }));
    EXPECT_EQ(window_->Cashback()->Hint().HintItemId(), kInChannelItem);
}

// Closing the window with lookups still waiting on the gateway: nobody waits
// for them, they cut their fetch short and deliver nothing.
TEST_F(CashbackTest, ClosingWithLookupsInFlight) {
    world_.Sandbox().SetGatewayDelay(std::chrono::seconds(60));
    for (int k = 0; k < 4; ++k)
        Open("http://item.taobao.com/item.htm?id=5300000000" + std::to_string(k));
    ASSERT_TRUE(WaitFor([&] { return kelbo::TGetCommission::Running() >= 4; }));

    window_->close();
    window_.reset();
    // The gateway holds its answers for a minute: only the closed mailbox ends them.
    EXPECT_TRUE(WaitFor([] { return kelbo::TGetCommission::Running() == 0; }));
    QTest::qWait(50);  // a late queued call would land here, on a window that is gone
}

// A product page that rewrites its address with a new item and its title ten
// times a millisecond: its tab asks the gateway about once a second, for the
// latest item, and nothing once the page has stopped; the window takes the
// titles in a few times a second, not thousands.
TEST_F(CashbackTest, APageRewritingItsItemInAStormGetsAboutOneLookupASecond) {
    const int32_t id = Open(kPlainUrl);
    ASSERT_TRUE(WaitFor([&] { return HasPrice(id); }));
    QWebEnginePage* page = Sheet(id)->Browser()->page();
    const int before = world_.GatewayRequests();
    QSignalSpy titles(page, &QWebEnginePage::titleChanged);
    QSignalSpy captions(window_.get(), &QWidget::windowTitleChanged);
    bool started = false;
    page->runJavaScript(kelbo::test::ItemStormScript(3000, 610000000000),
                        [&started](const QVariant&) { started = true; });
    ASSERT_TRUE(WaitFor([&] { return started; }));
    QTest::qWait(4500);  // the storm and the last waiting lookup
    const int lookups = world_.GatewayRequests() - before;
    QTest::qWait(1500);

    EXPECT_GT(titles.count(), 100) << "the storm ran";
    EXPECT_GE(lookups, 2);
    EXPECT_LE(lookups, 9) << "3 s of storm: three at once, then one a second";
    EXPECT_EQ(world_.GatewayRequests() - before, lookups) << "nothing after the page stopped";
    EXPECT_LE(captions.count(), 3000 / 100 + 10);
}

namespace {

// Background tabs frozen and discarded within a second, for the tests below.
struct QuickLifecycle {
    QuickLifecycle() {
        qputenv("KELBO_TAB_FREEZE_MS", "200");
        qputenv("KELBO_TAB_DISCARD_MS", "600");
    }
    ~QuickLifecycle() {
        qunsetenv("KELBO_TAB_FREEZE_MS");
        qunsetenv("KELBO_TAB_DISCARD_MS");
    }
};

class LifecycleTest : private QuickLifecycle, public CashbackTest {
  protected:
    QWebEnginePage* Page(int32_t id) const { return Sheet(id)->Browser()->page(); }
    QWebEnginePage::LifecycleState State(int32_t id) const { return Page(id)->lifecycleState(); }
};

}  // namespace

// A product tab out of sight is discarded; shown again it loads at the same
// address and keeps its record and hint, and its reload asks the gateway nothing.
TEST_F(LifecycleTest, ADiscardedProductTabComesBackWithItsHintAndNoNewLookup) {
    const int32_t product = Open(kInChannelUrl);
    ASSERT_TRUE(WaitFor([&] { return HasPrice(product); }));
    Open("about:blank");
    ASSERT_TRUE(
        WaitFor([&] { return State(product) == QWebEnginePage::LifecycleState::Discarded; }));
    // Its hidden view goes too; the page stays with the browser.
    ASSERT_TRUE(WaitFor([&] { return !Sheet(product)->Browser()->HasView(); }));
    const int lookups = world_.GatewayRequests();

    QSignalSpy loaded(Page(product), &QWebEnginePage::loadFinished);
    window_->Page_IE->TabRow()->setCurrentIndex(0);
    ASSERT_TRUE(WaitFor([&] { return !loaded.isEmpty(); }));
    QTest::qWait(300);  // the reload's title change has been handled

    EXPECT_EQ(State(product), QWebEnginePage::LifecycleState::Active);
    EXPECT_TRUE(Sheet(product)->Browser()->HasView());
    EXPECT_TRUE(Page(product)->isVisible());
    EXPECT_EQ(ToGbk(Sheet(product)->Browser()->url().toString()), kInChannelUrl);
    EXPECT_EQ(Record(product)->Price, "59.00");
    EXPECT_EQ(Tooltip(), QStringLiteral("售价 59.00，返现 3.75"));
    EXPECT_TRUE(FindHintPanel(Sheet(product))->isVisible());
    EXPECT_EQ(world_.GatewayRequests(), lookups);
}

// Text typed into a form and not sent is never thrown away: such a tab is only frozen.
TEST_F(LifecycleTest, ATabWithTypedFormTextIsFrozenButNotDiscarded) {
    const int32_t form = Open("http://www.kelbo.com/user/login.php");
    ASSERT_TRUE(WaitFor([&] { return !Sheet(form)->Browser()->title().isEmpty(); }));
    bool typed = false;
    Page(form)->runJavaScript(
        QStringLiteral("document.querySelector('input[type=text]').value = 'my-account'; true"),
        [&typed](const QVariant&) { typed = true; });
    ASSERT_TRUE(WaitFor([&] { return typed; }));

    Open("about:blank");
    ASSERT_TRUE(WaitFor([&] { return State(form) == QWebEnginePage::LifecycleState::Frozen; }));
    QTest::qWait(1500);  // well past the time to discard
    EXPECT_EQ(State(form), QWebEnginePage::LifecycleState::Frozen);
}
