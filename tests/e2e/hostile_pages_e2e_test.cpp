// Pages that try to take the browser over: windows without a click, dialogs
// in a loop, downloads by the hundred. The real web engine offscreen on pages
// the test serves itself.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <memory>
#include <string>

#include "browser/shell/permissions/permissions.h"
#include "browser/shell/tabs/info_bar.h"
#include "browser/shell/tabs/page_control.h"
#include "browser/shell/tabs/popup_blocker.h"
#include "browser/shell/tabs/web_page.h"
#include "browser/shell/window/browser_features.h"
#include "browser/shell/window/tfrm_main.h"
#include "tests/support/gui_wait.h"
#include "tests/support/local_site.h"
#include "tests/support/page_click.h"
#include "tests/support/window_fixture.h"

using kelbo::test::ClickElement;
using kelbo::test::Page;
using kelbo::test::WaitFor;
using namespace kelbo::shell;

namespace {

class HostilePageTest : public kelbo::test::WindowTest {
  protected:
    HostilePageTest()
        : site_({{"/timer", Page("Timer",
                                 "<script>setTimeout(() => window.open('/popup'), 50);"
                                 "</script>")},
                 {"/flood",
                  Page("Flood",
                       "<script>for (let i = 0; i < 1000; ++i)"
                       " window.open('/popup?' + i); document.title = 'Flooded';</script>")},
                 {"/clicks", Page("Clicks",
                                  "<button id='many' style='width:200px;height:80px'"
                                  " onclick=\"for (let i = 0; i < 50; ++i)"
                                  " window.open('/popup?' + i)\">many</button>")},
                 {"/popup", Page("Popup")}}) {
        UseOwnDataFolder();
        ShowWindow(nullptr, QSize(1000, 700));
    }

    TWebView* OpenPage(const std::string& path, const QString& title) {
        const int32_t id = OpenTitled(site_.Url(path), title);
        return Sheet(id)->Browser();
    }

    kelbo::test::LocalSite site_;
};

}  // namespace

TEST_F(HostilePageTest, AWindowWithoutAClickIsBlockedUntilTheSiteIsAllowed) {
    TWebView* page = OpenPage("/timer", QStringLiteral("Timer"));
    TInfoBar* bar = TPopupBlocker::Bar(page);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(WaitFor([&] { return bar->isVisible(); })) << "the page was not told blocked";
    EXPECT_EQ(bar->Text->text(), QStringLiteral("已阻止弹出窗口"));
    EXPECT_EQ(Pages(), 1);

    // "始终允许此网站": the blocked window opens, and the site's next ones too.
    auto* allow = bar->findChild<QPushButton*>(QStringLiteral("B_AllowPopups"));
    ASSERT_NE(allow, nullptr);
    QTest::mouseClick(allow, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return Pages() == 2; }));
    EXPECT_TRUE(WaitFor([&] { return Title(1) == "Popup"; }));
    EXPECT_FALSE(bar->isVisible());
    page->reload();
    EXPECT_TRUE(WaitFor([&] { return Pages() == 3; })) << "an allowed site opens its windows";
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(HostilePageTest, AThousandWindowsOnLoadOpenNoneAndTheWindowAnswers) {
    const int32_t id = window_->Session().TabCounter();
    window_->OpenTab(site_.Url("/flood"), id);
    ASSERT_TRUE(WaitFor([&] { return Title(id) == "Flooded"; }))
        << "the page ran its loop: " << Title(id) << " "
        << TPopupBlocker::Bar(Sheet(id)->Browser())->Text->text().toStdString();
    TInfoBar* bar = TPopupBlocker::Bar(Sheet(id)->Browser());
    ASSERT_TRUE(WaitFor([&] { return bar->isVisible(); }));
    EXPECT_TRUE(bar->Text->text().startsWith(QStringLiteral("已阻止 ")))
        << bar->Text->text().toStdString();
    QTest::qWait(500);
    EXPECT_EQ(Pages(), 1);
    // The window still does what the user asks.
    window_->OpenTab(site_.Url("/popup"), window_->Session().TabCounter());
    EXPECT_TRUE(WaitFor([&] { return Pages() == 2 && Title(id + 1) == "Popup"; }));
}

TEST_F(HostilePageTest, OneClickOpensAHandfulOfWindowsNotFifty) {
    TWebView* page = OpenPage("/clicks", QStringLiteral("Clicks"));
    ASSERT_TRUE(ClickElement(page, QStringLiteral("many")));
    ASSERT_TRUE(WaitFor([&] { return Pages() > 1; })) << "the user's click opens windows";
    // However slow the machine, fifty do not come.
    QTest::qWait(1000);
    EXPECT_LT(Pages(), 1 + 50);
    EXPECT_FALSE(TPopupBlocker::Bar(page)->isVisible()) << "the user's own windows are no news";
}
