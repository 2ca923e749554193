// The toolbar and menu commands with the real web engine, offscreen, on the
// sandbox's sites (the service's site, marketplaces, share endpoints) reached
// through it as the web engine's proxy.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <tuple>

#include "browser/shell/cashback/cashback_controller.h"
#include "browser/shell/core/qt_text.h"
#include "browser/shell/tabs/page_control.h"
#include "browser/shell/tabs/web_page.h"
#include "browser/shell/toolbar/logic/site_addresses.h"
#include "browser/shell/window/tfrm_main.h"
#include "browser/shell/window/tfrm_tuijian.h"
#include "tests/support/controls.h"
#include "tests/support/gui_wait.h"
#include "tests/support/sandbox_environment.h"
#include "tests/support/while_modal.h"
#include "tests/support/window_fixture.h"

using kelbo::TCommon;
using kelbo::test::Control;
using kelbo::test::WaitFor;
using kelbo::test::WhileModal;
using namespace kelbo::shell;

namespace {

// Service site used as the window's home page and as the base of the login, logout, user center
// and recommend addresses below; it is plain http (an https address to it fails, see the load at
// 573).
const std::string kHome = "http://www.kelbo.com";
const std::string kProductPage = "http://item.taobao.com/item.htm?id=520000000001";
const QString kProductTitle = QStringLiteral("纯棉短袖T恤 男款 夏季新品");
// Login menu item's text while no account is bound; in Qt the ampersand marks B as the item's
// accelerator key.
const QString kUnbound = QStringLiteral("绑定支付宝(&B)");
const QString kRecommendTitle = QStringLiteral("推荐给好友 - Kelbo 返利网");

class ToolbarTest : public kelbo::test::WindowTest {
  protected:
    // Each test gets a fresh window whose only setting is the home page.
    ToolbarTest() {
        // Every test starts logged out: a web profile of its own, in the run's
        // data folder (the engine still writes there a moment after a window goes).
        UseOwnDataFolder();
        auto common = BareSettings();
        common->HomePage = kHome;
        ShowWindow(std::move(common));
    }

    // Returns the new tab's id, which the tests compare with Active()->Tag() and pass to Title,
    // Url and Eval.
    int32_t Open(const std::string& address, const QString& title) {
        return OpenTitled(address, title);
    }

    // A command that should open `address` in a new active tab, whose page then
    // loads (from `loaded`, when the engine completes the address).
    void ExpectNewActiveTab(const std::function<void()>& command, const std::string& address,
                            std::string loaded = {}) {
        // Empty means the engine keeps the address unchanged; the Home button passes kHome + "/"
        // because the loaded URL gains a trailing slash (see 733).
        if (loaded.empty()) loaded = address;
        const int pages = Pages();
        // Read before the command: the new tab is expected to take the counter's current value as
        // its id, as checked at 526.
        const int32_t id = window_->Session().TabCounter();
        command();
        ASSERT_EQ(Pages(), pages + 1) << address;
        // The session records the requested address right away, not the one loaded later, so this
        // holds even when `loaded` differs.
        EXPECT_EQ(window_->Session().CurrentUrl(), address);
        EXPECT_EQ(Active()->Tag(), id);
        EXPECT_EQ(window_->CurrentWB(), Active()->Browser());
        // Loaded, with the page's own title rather than the address shown until then.
        EXPECT_TRUE(WaitFor([&] {
            // A non-empty title alone is not enough; the check also waits for the load to end on
            // the expected URL.
            return !Title(id).empty() && !Active()->Browser()->page()->isLoading() &&
                   Active()->Browser()->url() == QUrl(QString::fromStdString(loaded));
        })) << address;
    }

    // The value of a script in the tab's page.
    QVariant Eval(int32_t tabId, const QString& script) {
        // An unknown tab id gives an empty QVariant and runs nothing.
        TTabSheet* sheet = window_->FindTabSheet(tabId);
        if (sheet == nullptr) return {};
        QVariant result;
        bool done = false;
        // runJavaScript answers asynchronously, so the callback fills `result` only while WaitFor
        // spins the event loop.
        sheet->Browser()->page()->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        EXPECT_TRUE(WaitFor([&] { return done; }));
        return result;
    }

    // Opens the login page through the menu and submits the account in its zfb field; it does not
    // wait for the binding, so callers wait for the menu text or Common().AlipayAccount.
    void LogIn(const QString& account) {
        ExpectNewActiveTab([&] { Control<QAction>(*window_, "N_LoginUser")->trigger(); },
                           kHome + "/user/login.php");
        // The trailing `true` makes the script's value a plain boolean for the callback.
        Eval(Active()->Tag(),
             QStringLiteral("document.querySelector('input[name=zfb]').value = "
                            "'%1'; document.querySelector('input[name=zfb]').form.submit(); true")
                 .arg(account));
    }
};

}  // namespace

TEST_F(ToolbarTest, LoggingInOnTheServicesSiteShowsTheAccountInTheMenu) {
    EXPECT_EQ(Control<QAction>(*window_, "N_LoginUser")->text(), kUnbound);
    LogIn(QStringLiteral("user name"));
    const QString bound = QStringLiteral("当前账号:user name     点击修改");
    // The binding comes from the service's page after the form is submitted, so the menu text
    // changes some time later.
    ASSERT_TRUE(
        WaitFor([&] { return Control<QAction>(*window_, "N_LoginUser")->text() == bound; }));
    EXPECT_EQ(Common().AlipayAccount, "user name");
    EXPECT_EQ(Url(Active()->Tag()), kHome + "/UserCenter/index.php");

    // The error page of a service address that did not load changes nothing.
    const int32_t center = Active()->Tag();
    // The spy is attached before the load starts so its loadFinished cannot be missed.
    QSignalSpy finished(window_->CurrentWB()->page(), &QWebEnginePage::loadFinished);
    window_->CurrentWB()->load(QUrl(QStringLiteral("https://www.kelbo.com/")));  // no tunnel
    ASSERT_TRUE(WaitFor([&] { return !finished.isEmpty(); }));
    // The first argument of loadFinished is the success flag; false confirms the error page.
    EXPECT_FALSE(finished.first().first().toBool());
    // Running a trivial script is a round trip: once its answer comes back, the binding's own
    // script on that page has run, so the unchanged menu text is meaningful.
    Eval(center, QStringLiteral("1"));  // after the binding's own script
    EXPECT_EQ(Control<QAction>(*window_, "N_LoginUser")->text(), bound);
    EXPECT_EQ(Common().AlipayAccount, "user name");

    // A page outside the service's domain changes nothing.
    const int32_t product = Open(kProductPage, kProductTitle);
    Eval(product, QStringLiteral("1"));
    EXPECT_EQ(Control<QAction>(*window_, "N_LoginUser")->text(), bound);
    EXPECT_EQ(Common().AlipayAccount, "user name");

    // Logging out there clears the cookie, and with it the account.
    window_->CurrentWB()->load(QUrl(QString::fromStdString(kHome + "/user/logout.php")));
    ASSERT_TRUE(
        WaitFor([&] { return Control<QAction>(*window_, "N_LoginUser")->text() == kUnbound; }));
    EXPECT_EQ(Common().AlipayAccount, "");
    EXPECT_EQ(Active()->Tag(), product);
}

TEST_F(ToolbarTest, SearchFromAProductPagesHintLandsOnTheSearchPageInTheSameTab) {
    const int32_t id = Open(kProductPage, kProductTitle);
    // What the hint of a product page outside the cashback channel leaves behind.
    window_->Cashback()->Hint().SetSearchKeyword(ToGbk(kProductTitle));
    window_->Cashback()->Hint().SetHintText(ToGbk(QStringLiteral("返现 3.75 元")));
    window_->Cashback()->Hint().SetInChannel(false);

    // The search must reuse the current tab: 607 and 608 check there is still one tab with the
    // same id.
    Control<QPushButton>(*window_, "B_IEKbx")->click();
    EXPECT_EQ(window_->Cashback()->Hint().SearchKeyword(), "");
    EXPECT_EQ(window_->Cashback()->Hint().HintText(), "");
    const QString results =
        QStringLiteral("搜索：") + kProductTitle + QStringLiteral(" - Kelbo 返利网");
    ASSERT_TRUE(WaitFor([&] { return Title(id) == ToGbk(results); }));
    EXPECT_EQ(Pages(), 1);
    EXPECT_EQ(Active()->Tag(), id);
    // SearchAddress gives a value that is dereferenced; false is the same flag the command is
    // expected to pass.
    EXPECT_EQ(Active()->Browser()->url(),
              QUrl(QString::fromStdString(*SearchAddress(ToGbk(kProductTitle), false))));
    // The results page found the product by its title.
    EXPECT_TRUE(
        Eval(id, QStringLiteral("document.querySelector('a[href*=\"520000000001\"]') !== null"))
            .toBool());
}

TEST_F(ToolbarTest, ShortcutsAndSharesOpenNewActiveTabs) {
    Open(kHome + "/", QStringLiteral("Kelbo 返利网 - 首页"));
    // Leading space and trailing CRLF are in the stored address; the expected address at 620 has
    // neither, so the button must trim it.
    Common().ShortcutUrls[1] = " http://www.kelbo.com/mall.php?id=1\r\n";
    ExpectNewActiveTab([&] { Control<QPushButton>(*window_, "B_360buy")->click(); },
                       "http://www.kelbo.com/mall.php?id=1");
    EXPECT_EQ(Title(Active()->Tag()), ToGbk(QStringLiteral("京东商城 - Kelbo 返利网")));

    // An address left empty (no configuration) does nothing.
    const int pages = Pages();
    // Bare settings leave this button's address empty, so no tab may appear.
    Control<QPushButton>(*window_, "B_dangdang")->click();
    EXPECT_EQ(Pages(), pages);

    Common().SinaAppId = "2768304517";
    Common().QqAppId = "801105236";
    Common().ShareText = ToGbk(QStringLiteral("a b 返利"));
    // Each entry is a share action, the address it must open, and the text the sandbox endpoint
    // shows in its appkey element.
    const std::tuple<QAction*, std::string, QString> shares[] = {
        {Control<QAction>(*window_, "N_wbSina"), SinaShareAddress("2768304517", Common().ShareText),
         "2768304517"},
        {Control<QAction>(*window_, "N_wbQQ"), TencentShareAddress("801105236", Common().ShareText),
         "801105236f"},
    };
    for (const auto& [item, address, appKey] : shares) {
        ExpectNewActiveTab([&] { item->trigger(); }, address);
        const int32_t id = Active()->Tag();
        // The endpoint shows the share text as Unicode, so the GBK text put into the address must
        // come through intact, spaces included.
        EXPECT_EQ(Eval(id, QStringLiteral("document.getElementById('title').textContent")),
                  QStringLiteral("a b 返利"));
        EXPECT_EQ(Eval(id, QStringLiteral("document.getElementById('appkey').textContent")),
                  appKey);
    }
}

TEST_F(ToolbarTest, RecommendWithoutAnAccountShowsTheMessageThenTheLoginPage) {
    // The variable is cleared while the command runs so the message is shown as a box that the
    // modal handler can find, and set back at 665.
    const QByteArray quiet = qgetenv("KELBO_MESSAGES_TO_STDERR");
    qunsetenv("KELBO_MESSAGES_TO_STDERR");
    Open(kHome + "/", QStringLiteral("Kelbo 返利网 - 首页"));
    QString text, caption;
    int pagesWhileShown = -1;
    // The handler returns false until a QMessageBox is the active modal widget, then records it,
    // clicks OK and returns true.
    WhileModal([&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return false;
        text = box->text();
        caption = box->windowTitle();
        pagesWhileShown = Pages();
        box->button(QMessageBox::Ok)->click();
        return true;
    });
    ExpectNewActiveTab([&] { Control<QAction>(*window_, "N_Fenxiang")->trigger(); },
                       kHome + "/user/login.php");
    qputenv("KELBO_MESSAGES_TO_STDERR", quiet);

    EXPECT_EQ(text, QStringLiteral("亲爱的用户，要生成推荐连接，需要先绑定账号哦，"
                                   "否则我们就不知道是谁推荐的了。"));
    EXPECT_EQ(caption, QStringLiteral("Vantor"));
    EXPECT_EQ(pagesWhileShown, 1);  // the login tab comes after the message
    // Without an account no recommend dialog is ever created.
    EXPECT_TRUE(window_->frm_Tuijian.isNull());
}

TEST_F(ToolbarTest, RecommendWithAnAccountReusesOneModalDialog) {
    LogIn(QStringLiteral("user name"));
    ASSERT_TRUE(WaitFor([&] { return Common().AlipayAccount == "user name"; }));

    // The first round keeps the dialog, and the second must get the same object back.
    Tfrm_Tuijian* first = nullptr;
    for (int round = 0; round < 2; ++round) {
        QUrl page;
        bool modal = false;
        // Accepted only once the dialog is visible and its page has finished loading with the
        // recommend title; closing it ends the modal call at 695.
        WhileModal([&] {
            Tfrm_Tuijian* dialog = window_->frm_Tuijian.data();
            if (dialog == nullptr || !dialog->isVisible()) return false;
            // Each showing loads the page again.
            if (dialog->web_tui->title() != kRecommendTitle ||
                dialog->web_tui->page()->isLoading()) {
                return false;
            }
            page = dialog->web_tui->url();
            modal = QApplication::activeModalWidget() == dialog;
            dialog->close();
            return true;
        });
        Control<QAction>(*window_, "N_Fenxiang")->trigger();  // returns when the dialog is closed
        ASSERT_FALSE(window_->frm_Tuijian.isNull());
        if (first == nullptr) first = window_->frm_Tuijian.data();
        EXPECT_EQ(window_->frm_Tuijian.data(), first) << round;
        EXPECT_EQ(first->parentWidget(), window_.get());
        EXPECT_TRUE(modal);
        EXPECT_FALSE(first->isVisible());
        // The account goes into the zfb query parameter percent-encoded, so the space becomes %20.
        EXPECT_EQ(page, QUrl(QString::fromStdString(kHome + "/user/tui.php?zfb=user%20name")))
            << page.toString().toStdString();
        EXPECT_EQ(first->Account, "user name");
        // Moving the first dialog's page away means round 1 can only see the recommend title again
        // after a fresh load, which proves each showing reloads.
        if (round == 0) {
            first->web_tui->setUrl(QUrl(QStringLiteral("about:blank")));
            ASSERT_TRUE(WaitFor([&] { return first->web_tui->title() != kRecommendTitle; }));
        }
    }
}

TEST_F(ToolbarTest, NavigationStaysInTheTabAndHomeOpensANewOne) {
    const int32_t id = Open(kHome + "/read.php?id=29", QStringLiteral("常见问题 - Kelbo 返利网"));
    const std::string first = Title(id);
    window_->CurrentWB()->load(QUrl(QString::fromStdString(kHome + "/read.php?id=31")));
    const std::string second = ToGbk(QStringLiteral("关于我们 - Kelbo 返利网"));
    ASSERT_TRUE(WaitFor([&] { return Title(id) == second; }));

    // The back and forward buttons follow the history asynchronously, so the test waits for them
    // to be enabled before clicking.
    ASSERT_TRUE(WaitFor([&] { return Control<QPushButton>(*window_, "B_IEBack")->isEnabled(); }));
    Control<QPushButton>(*window_, "B_IEBack")->click();
    ASSERT_TRUE(WaitFor([&] { return Title(id) == first; }));
    ASSERT_TRUE(WaitFor([&] { return Control<QPushButton>(*window_, "B_IEQJ")->isEnabled(); }));
    Control<QPushButton>(*window_, "B_IEQJ")->click();
    ASSERT_TRUE(WaitFor([&] { return Title(id) == second; }));

    // Refresh brings back the page as the server has it.
    Eval(id, QStringLiteral("document.title = 'changed'; true"));
    ASSERT_TRUE(WaitFor([&] { return Title(id) == "changed"; }));
    Control<QPushButton>(*window_, "B_IESX")->click();
    ASSERT_TRUE(WaitFor([&] { return Title(id) == second; }));
    EXPECT_EQ(Pages(), 1);

    ExpectNewActiveTab([&] { Control<QPushButton>(*window_, "B_IEPageHome")->click(); }, kHome,
                       kHome + "/");

    // Without a current browser none of them does anything.
    while (Pages() > 0) window_->Page_IE->ClosePage(0);
    ASSERT_TRUE(window_->CurrentWB() == nullptr);
    for (QPushButton* button :
         {Control<QPushButton>(*window_, "B_IEBack"), Control<QPushButton>(*window_, "B_IEQJ"),
          Control<QPushButton>(*window_, "B_IESX"), Control<QPushButton>(*window_, "B_IEPageHome"),
          Control<QPushButton>(*window_, "B_IEKbx")}) {
        button->setEnabled(true);
        button->click();
    }
    EXPECT_EQ(Pages(), 0);
}

TEST_F(ToolbarTest, MenuItemsOpenTheirPages) {
    // Each menu action is paired with the address function from the site address logic that it
    // must open.
    const std::pair<QAction*, std::string> items[] = {
        {Control<QAction>(*window_, "N3"), TutorialAddress()},
        {Control<QAction>(*window_, "N_Cjwenti"), QuestionsAddress()},
        {Control<QAction>(*window_, "N_hlep"), HelpAddress()},
        {Control<QAction>(*window_, "N_Abort"), AboutAddress()},
    };
    for (const auto& [item, address] : items) {
        ExpectNewActiveTab([&] { item->trigger(); }, address);
    }
    ExpectNewActiveTab([&] { Control<QPushButton>(*window_, "B_UserCenter")->click(); },
                       kHome + "/UserCenter/index.php");
}

TEST_F(ToolbarTest, MenusPopUpAtTheCursor) {
    const QPoint at(320, 200);
    // Both the main menu and the share menu must appear with their top-left corner at the cursor.
    for (auto [button, menu] : {std::pair{window_->B_Meun, window_->Pop_Main},
                                std::pair{Control<QPushButton>(*window_, "B_Fenxiang"),
                                          Control<QMenu>(*window_, "Pop_Fenxiang")}}) {
        QCursor::setPos(at);
        button->click();
        ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }));
        EXPECT_EQ(menu->pos(), QCursor::pos());
        // Hidden so that the next menu's check does not start with this one still open.
        menu->hide();
    }
}

TEST_F(ToolbarTest, CustomerServiceGoesToTheDesktopNotToATab) {
    // The desktop's handler for addresses, standing in: it writes down what it got.
    QTemporaryDir bin;
    const std::filesystem::path opened = bin.path().toStdString() + "/opened";
    const std::filesystem::path handler = bin.path().toStdString() + "/xdg-open";
    {
        std::ofstream script(handler);
        script << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened.string() << ".part'\nmv '"
               << opened.string() << ".part' '" << opened.string() << "'\n";
    }
    // owner_all includes execute permission, which the shell script needs to be run.
    std::filesystem::permissions(handler, std::filesystem::perms::owner_all);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit() + ":" + path);
    Control<QAction>(*window_, "N_kefu")->trigger();
    qputenv("PATH", path);

    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(opened); }));
    std::ifstream in(opened);
    std::string address((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(address, ChatAddress());
    // The address went to the desktop handler alone: no tab was opened.
    EXPECT_EQ(Pages(), 0);
}
