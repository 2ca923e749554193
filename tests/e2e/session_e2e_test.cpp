// The open tabs kept and brought back, new tabs ready for typing, and the
// toolbar's back, forward and refresh, with the real web engine offscreen on a
// loopback site.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDataStream>
#include <QIODevice>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "browser/shell/core/qt_text.h"
#include "browser/shell/permissions/permissions.h"
#include "browser/shell/session/session_keeper.h"
#include "browser/shell/tabs/page_control.h"
#include "browser/shell/tabs/web_page.h"
#include "browser/shell/window/browser_features.h"
#include "browser/shell/window/tfrm_main.h"
#include "browser/store/database.h"
#include "browser/store/limits.h"
#include "browser/store/session.h"
#include "browser/store/sqlite.h"
#include "tests/common/loopback.h"
#include "tests/support/controls.h"
#include "tests/support/gui_wait.h"
#include "tests/support/local_site.h"
#include "tests/support/window_fixture.h"

using kelbo::TCommon;
using kelbo::test::Control;
using kelbo::test::WaitFor;
using namespace kelbo::shell;

namespace {

// Pages "/NAME" titled "Page NAME"; every request is counted by path.
class CountingSite {
  public:
    CountingSite()
        : server_([this](httplib::Server& server) {
              server.Get("/([a-z]+)", [this](const httplib::Request& q, httplib::Response& r) {
                  {
                      std::lock_guard lock(mutex_);
                      ++requests_[q.path];
                  }
                  // "/long" is a page to scroll down.
                  const std::string body =
                      q.path == "/long" ? "<div style='height:6000px'>top</div>end" : "";
                  r.set_content(kelbo::test::Page("Page " + q.path.substr(1), body),
                                "text/html; charset=utf-8");
              });
          }) {}
    std::string Url(const std::string& name) const { return server_.Url("/" + name); }
    QString Title(const std::string& name) const { return QString::fromStdString("Page " + name); }
    int Requests(const std::string& name) {
        std::lock_guard lock(mutex_);
        return requests_["/" + name];
    }

  private:
    std::mutex mutex_;
    std::map<std::string, int> requests_;
    kelbo::test::TestServer server_;
};

class SessionTest : public kelbo::test::WindowTest {
  protected:
    SessionTest() { Show(); }

    void Show() {
        auto common = BareSettings();
        common->DefaultUrl = site_.Url("home");
        ShowWindow(std::move(common));
        EXPECT_TRUE(ActivateWindow());
    }
    // The window as a start makes it: the first tab, then the kept session.
    void Start() {
        window_->OpenTab(Common().DefaultUrl, 0);
        window_->StartSession();
    }

    TWebView* Open(const std::string& name) {
        OpenTitled(site_.Url(name), site_.Title(name));
        return Active()->Browser();
    }
    static void Go(TWebView* browser, const std::string& url, const QString& title) {
        browser->load(QUrl(QString::fromStdString(url)));
        EXPECT_TRUE(
            WaitFor([&] { return browser->title() == title && !browser->page()->isLoading(); }));
    }
    void Select(int index) { window_->Page_IE->TabRow()->setCurrentIndex(index); }
    // Back, forward, refresh: enabled or not.
    std::tuple<bool, bool, bool> Navigation() const {
        return {Control<QPushButton>(*window_, "B_IEBack")->isEnabled(),
                Control<QPushButton>(*window_, "B_IEQJ")->isEnabled(),
                Control<QPushButton>(*window_, "B_IESX")->isEnabled()};
    }
    QLineEdit* Address() const { return window_->E_Addr->lineEdit(); }
    TSessionKeeper* Keeper() const { return window_->findChild<TSessionKeeper*>(); }
    QAction* MenuItem(const char* name) const {
        return window_->Pop_Main->findChild<QAction*>(QLatin1String(name));
    }

    // Tabs "home", "b" gone on to "c", and "d"; the window goes without
    // quitting, as in a kill, and a new one starts. Returns how often "c" and
    // "d" had been asked for by then.
    int KillWithTravelledTabsAndStartAgain() {
        // Whatever an earlier test of this run left behind.
        window_->Store()->Session().Save({});
        window_->Store()->Session().MarkCleanExit();
        window_->Store()->Session().SetRestoreOnStart(false);
        Start();
        EXPECT_TRUE(WaitFor([&] { return Title(0) == ToGbk(site_.Title("home")); }));
        TWebView* travelled = Open("b");
        Go(travelled, site_.Url("c"), site_.Title("c"));
        Open("d");
        Select(0);
        const auto kept = [&] {
            const kelbo::store::SavedSession saved = window_->Store()->Session().Load();
            return saved.tabs.size() == 3 && saved.tabs[2].title == "Page d" &&
                   saved.currentTab == 0;
        };
        EXPECT_TRUE(WaitFor(kept));
        window_.reset();
        Show();
        const int asked = site_.Requests("c") + site_.Requests("d");
        Start();
        return asked;
    }
    kelbo::store::SessionTab SavedTab(size_t index) const {
        const kelbo::store::SavedSession saved = window_->Store()->Session().Load();
        return index < saved.tabs.size() ? saved.tabs[index] : kelbo::store::SessionTab{};
    }

    CountingSite site_;
};

using State = std::tuple<bool, bool, bool>;

}  // namespace

TEST_F(SessionTest, BackForwardAndRefreshFollowTheCurrentTab) {
    EXPECT_EQ(Navigation(), State(false, false, false)) << "no tab yet";
    TWebView* first = Open("a");
    Go(first, site_.Url("b"), site_.Title("b"));
    ASSERT_TRUE(WaitFor([&] { return Navigation() == State(true, false, true); }));

    // A new tab has nothing to go back to, whatever the tab before had.
    PressKey(Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(Pages(), 2);
    EXPECT_EQ(Navigation(), State(false, false, true));
    // The tab behind moving through its history changes nothing here.
    first->back();
    ASSERT_TRUE(
        WaitFor([&] { return first->page()->action(QWebEnginePage::Forward)->isEnabled(); }));
    EXPECT_EQ(Navigation(), State(false, false, true));

    Select(0);
    EXPECT_EQ(Navigation(), State(false, true, true));

    // A page's window.open() is a new tab with a history of its own (the
    // site may open windows on its own).
    window_->Features->Permissions()->Remember(TSitePermissions::SiteOf(first->url()),
                                               SitePermission::Popups, true);
    first->page()->runJavaScript(QStringLiteral("window.open('/c')"));
    ASSERT_TRUE(WaitFor([&] { return Pages() == 3 && Active()->Browser() != first; }));
    ASSERT_TRUE(WaitFor([&] { return Active()->Browser()->title() == site_.Title("c"); }));
    EXPECT_EQ(Navigation(), State(false, false, true));

    while (Pages() > 0) window_->Page_IE->ClosePage(0);
    EXPECT_EQ(Navigation(), State(false, false, false)) << "no tab left";
}

TEST_F(SessionTest, WithEveryTabClosedEnterOpensTheTypedAddressInANewTab) {
    Open("a");
    window_->Page_IE->ClosePage(0);
    ASSERT_EQ(Pages(), 0);
    Address()->setFocus();
    QTest::keyClicks(Address(), QString::fromStdString(site_.Url("b")));
    PressKey(Qt::Key_Return);
    ASSERT_EQ(Pages(), 1);
    EXPECT_TRUE(WaitFor([&] { return Active()->Browser()->title() == site_.Title("b"); }));
    EXPECT_EQ(Url(Active()->Tag()), site_.Url("b"));

    // The + button's tab is as ready for typing as Ctrl+T's. (Offscreen, the
    // list that Enter closed leaves the window inactive.)
    ASSERT_TRUE(ActivateWindow());
    Active()->Browser()->setFocus();
    Control<QPushButton>(*window_, "B_AddTab")->click();
    ASSERT_EQ(Pages(), 2);
    EXPECT_TRUE(Address()->hasFocus());
    EXPECT_TRUE(Address()->text().isEmpty());
}

TEST_F(SessionTest, TypingRightAfterCtrlTIsKeptAndOpensTheTypedAddress) {
    Open("a");
    PressKey(Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(Pages(), 2);
    TWebView* blank = Active()->Browser();
    QSignalSpy blankTitled(blank->page(), &QWebEnginePage::titleChanged);
    // Empty and ready at once, before the engine has shown the blank page.
    EXPECT_TRUE(Address()->hasFocus());
    EXPECT_TRUE(Address()->text().isEmpty());

    // Without a scheme, so nothing the engine says can look like part of it.
    const QString typed =
        QStringLiteral("127.0.0.1:%1/b").arg(QUrl(QString::fromStdString(site_.Url("b"))).port());
    QTest::keyClicks(QApplication::focusWidget(), typed.left(6));
    // The blank page comes while the user types; it must not take the bar.
    ASSERT_TRUE(WaitFor([&] { return !blankTitled.isEmpty(); }));
    QTest::keyClicks(QApplication::focusWidget(), typed.mid(6));
    EXPECT_EQ(Address()->text().toStdString(), typed.toStdString());
    PressKey(Qt::Key_Return);
    EXPECT_TRUE(WaitFor([&] { return blank->title() == site_.Title("b"); }));
    EXPECT_EQ(blank->url().toString().toStdString(), site_.Url("b"));
}

TEST_F(SessionTest, AClosedTabComesBackFromTheStoreWithItsHistoryAlsoInTheNextWindow) {
    Open("a");
    TWebView* travelled = Open("b");
    Go(travelled, site_.Url("c"), site_.Title("c"));
    window_->Page_IE->ClosePage(1);
    ASSERT_EQ(Pages(), 1);

    // Closed again in this window, reopened in the next one.
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            window_->Page_IE->ClosePage(1);
            window_.reset();
            Show();
            Open("a");
        }
        MenuItem("N_ReopenClosedTab")->trigger();
        ASSERT_EQ(Pages(), 2) << round;
        TWebView* back = Active()->Browser();
        ASSERT_TRUE(WaitFor([&] { return back->title() == site_.Title("c"); })) << round;
        EXPECT_EQ(back->history()->count(), 2) << round;
        EXPECT_TRUE(WaitFor([&] { return Navigation() == State(true, false, true); })) << round;
    }
}

TEST_F(SessionTest, AReopenedTabIsWhereTheUserHadReadTo) {
    Open("a");
    TWebView* read = Open("long");
    read->page()->runJavaScript(QStringLiteral("window.scrollTo(0, 1500)"));
    ASSERT_TRUE(WaitFor([&] { return read->page()->scrollPosition().y() > 1400; }));
    window_->Page_IE->ClosePage(1);
    MenuItem("N_ReopenClosedTab")->trigger();
    TWebView* back = Active()->Browser();
    ASSERT_TRUE(WaitFor([&] { return back->title() == site_.Title("long"); }));
    EXPECT_TRUE(WaitFor([&] { return back->page()->scrollPosition().y() > 1400; }));
}

TEST_F(SessionTest, AKeptHistoryTheEngineCouldNotHaveWrittenOpensTheTabByItsAddress) {
    Open("a");
    // A changed store: an absurd number of entries, or bytes that are no list at all.
    QByteArray absurd;
    QDataStream(&absurd, QIODevice::WriteOnly) << qint32(4) << qint32(INT32_MAX) << qint32(0);
    for (const QByteArray& history : {absurd, QByteArray("not a history")}) {
        kelbo::store::SessionTab tab{site_.Url("c"), "Page c", {}, 0, 0};
        tab.history.assign(history.begin(), history.end());
        window_->Store()->Session().PushClosed(tab);
        MenuItem("N_ReopenClosedTab")->trigger();
        TWebView* reopened = Active()->Browser();
        ASSERT_TRUE(WaitFor([&] { return reopened->title() == site_.Title("c"); }));
        EXPECT_EQ(reopened->history()->count(), 1);
    }
}

TEST_F(SessionTest, AnUnfinishedRunsTabsComeBackBehindTheFirstAndLoadWhenShown) {
    const int asked = KillWithTravelledTabsAndStartAgain();
    ASSERT_EQ(Pages(), 3);
    EXPECT_EQ(window_->Page_IE->IndexOf(Active()), 0);
    EXPECT_EQ(window_->Session().CurrentTab(), 0);
    EXPECT_EQ(window_->Page_IE->Caption(window_->Page_IE->Page(1)), site_.Title("c"));
    EXPECT_EQ(window_->Page_IE->Caption(window_->Page_IE->Page(2)), site_.Title("d"));
    const int32_t restored = window_->Page_IE->Page(1)->Tag();
    EXPECT_EQ(Url(restored), site_.Url("c"));
    EXPECT_TRUE(Keeper()->Waiting(restored));
    ASSERT_TRUE(WaitFor([&] { return Title(0) == ToGbk(site_.Title("home")); }));
    // Nothing loads out of sight, and nothing is made for it: no browser, no page.
    EXPECT_EQ(site_.Requests("c") + site_.Requests("d"), asked);
    EXPECT_EQ(window_->Page_IE->Page(1)->Browser(), nullptr);
    EXPECT_EQ(window_->Page_IE->Page(2)->Browser(), nullptr);
    EXPECT_EQ(window_->findChildren<QWebEnginePage*>().size(), 1);
    // Kept as it came back, its history with it, though it never loaded.
    const kelbo::store::SessionTab before = SavedTab(1);
    Keeper()->SaveNow();
    EXPECT_EQ(SavedTab(1).history, before.history);
    EXPECT_FALSE(before.history.empty());

    // Shown, it loads where it was, its history with it.
    Select(1);
    TWebView* shown = Active()->Browser();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    ASSERT_TRUE(WaitFor([&] { return shown->title() == site_.Title("c"); }));
    EXPECT_EQ(shown->history()->count(), 2);
    EXPECT_TRUE(WaitFor([&] { return Navigation() == State(true, false, true); }));
    EXPECT_FALSE(Keeper()->Waiting(restored));
    EXPECT_EQ(site_.Requests("d"), 1) << "the tab still behind";
    EXPECT_EQ(window_->Page_IE->Page(2)->Browser(), nullptr);
    // Back goes where the tab had come from.
    Control<QPushButton>(*window_, "B_IEBack")->click();
    EXPECT_TRUE(WaitFor([&] {
        return shown->title() == site_.Title("b") &&
               shown->url().toString().toStdString() == site_.Url("b");
    }));
}

TEST_F(SessionTest, ATabBroughtBackAndClosedUnseenReopensWithItsHistory) {
    KillWithTravelledTabsAndStartAgain();
    ASSERT_EQ(Pages(), 3);
    // Its own close button, as the user would: it is active only to be
    // closed, and its right neighbour is shown then.
    emit window_->Page_IE->TabRow()->tabCloseRequested(1);
    ASSERT_EQ(Pages(), 2);
    ASSERT_NE(Active()->Browser(), nullptr);
    EXPECT_TRUE(WaitFor([&] { return Active()->Browser()->title() == site_.Title("d"); }));
    EXPECT_EQ(window_->findChildren<QWebEnginePage*>().size(), 2) << "none made to be closed";

    MenuItem("N_ReopenClosedTab")->trigger();
    ASSERT_EQ(Pages(), 3);
    TWebView* back = Active()->Browser();
    ASSERT_TRUE(WaitFor([&] { return back->title() == site_.Title("c"); }));
    EXPECT_EQ(back->history()->count(), 2);
    EXPECT_TRUE(WaitFor([&] { return Navigation() == State(true, false, true); }));
    back->back();
    EXPECT_TRUE(WaitFor([&] { return back->title() == site_.Title("b"); }));
}

TEST_F(SessionTest, AfterANormalQuitTheTabsComeBackByChoiceOrOneByOne) {
    const auto quitAndStartAgain = [&] {
        Keeper()->Quit();  // what the application's end runs
        window_.reset();
        Show();
        Start();
    };
    // Whatever an earlier test of this run left behind.
    window_->Store()->Session().Save({});
    window_->Store()->Session().MarkCleanExit();
    window_->Store()->Session().SetRestoreOnStart(false);

    Start();
    Open("b");
    Open("c");
    quitAndStartAgain();
    EXPECT_EQ(Pages(), 1) << "not chosen: only the first page";
    for (const std::string name : {"c", "b"}) {
        MenuItem("N_ReopenClosedTab")->trigger();
        EXPECT_TRUE(WaitFor([&] { return Active()->Browser()->title() == site_.Title(name); }));
    }

    window_->Store()->Session().SetRestoreOnStart(true);
    Open("d");
    quitAndStartAgain();
    ASSERT_EQ(Pages(), 4) << "chosen: the first page, then the tabs as they were";
    EXPECT_EQ(window_->Page_IE->Caption(window_->Page_IE->Page(1)), site_.Title("c"));
    EXPECT_EQ(window_->Page_IE->Caption(window_->Page_IE->Page(3)), site_.Title("d"));
    EXPECT_EQ(window_->Page_IE->IndexOf(Active()), 0);
}

TEST_F(SessionTest, RestoringAtTheStartIsAChoiceKeptInTheStore) {
    QAction* choice = MenuItem("N_RestoreOnStart");
    ASSERT_NE(choice, nullptr);
    ASSERT_TRUE(choice->isCheckable());
    QMetaObject::invokeMethod(window_->Pop_Main, "aboutToShow");
    const bool before = choice->isChecked();
    choice->trigger();
    EXPECT_EQ(window_->Store()->Session().RestoreOnStart(), !before);
    choice->trigger();
    EXPECT_EQ(window_->Store()->Session().RestoreOnStart(), before);
}

TEST_F(SessionTest, ASessionOfTenThousandTabsStartsWithFiveHundredAndTheRestOneByOne) {
    constexpr int64_t kSaved = 10'000;
    const auto saved = [&](int64_t i) { return site_.Url("tab") + "?n=" + std::to_string(i); };
    {
        // In the data folder as a run with that many tabs left it when it was killed.
        kelbo::store::Connection& db = window_->Store()->Sql();
        kelbo::store::Transaction transaction(db);
        kelbo::store::Statement(db, "DELETE FROM session_tabs").Run();
        kelbo::store::Statement(db, "DELETE FROM closed_tabs").Run();
        kelbo::store::Statement insert(db,
                                       "INSERT INTO session_tabs(position, url, title, history, "
                                       "scroll_x, scroll_y) VALUES(?1, ?2, ?3, x'', 0, 0)");
        for (int64_t i = 0; i < kSaved; ++i) {
            insert.Reset();
            insert.Bind(1, i).Bind(2, saved(i)).Bind(3, "Tab " + std::to_string(i)).Run();
        }
        transaction.Commit();
        window_->Store()->Session().BeginRun();
    }
    window_.reset();
    Show();
    Start();
    // The first slice at once, the rest from the event loop.
    ASSERT_TRUE(WaitFor([&] { return Keeper()->StillToBringBack() == 0; }));
    // The first page and 499 of them: as many as the store keeps open.
    constexpr int kKept = static_cast<int>(kelbo::store::kMaxSessionTabs);
    ASSERT_EQ(Pages(), kKept);
    EXPECT_EQ(window_->Page_IE->IndexOf(Active()), 0);
    // In their order (their captions are cut short in a row this full).
    EXPECT_EQ(Title(window_->Page_IE->Page(1)->Tag()), "Tab 0");
    EXPECT_EQ(Title(window_->Page_IE->Page(kKept - 1)->Tag()), "Tab 498");
    ASSERT_TRUE(WaitFor([&] { return Title(0) == ToGbk(site_.Title("home")); }));
    // In a row this full only the active tab has its close button.
    QTabBar* row = window_->Page_IE->TabRow();
    const auto buttons = [&](int index) {
        return (row->tabButton(index, QTabBar::LeftSide) != nullptr) +
               (row->tabButton(index, QTabBar::RightSide) != nullptr);
    };
    EXPECT_EQ(buttons(0), 1);
    EXPECT_EQ(buttons(1), 0);
    EXPECT_EQ(buttons(kKept - 1), 0);
    // All of them kept as open tabs at the next save.
    Keeper()->SaveNow();
    const kelbo::store::SavedSession kept = window_->Store()->Session().Load();
    ASSERT_EQ(kept.tabs.size(), kelbo::store::kMaxSessionTabs);
    EXPECT_EQ(kept.tabs.back().url, saved(kKept - 2));
    // None of them loads out of sight.
    EXPECT_EQ(site_.Requests("tab"), 0);
    EXPECT_EQ(window_->findChildren<QWebEnginePage*>().size(), 1);

    // The rest come back one by one, in their order.
    EXPECT_EQ(window_->Store()->Session().ClosedCount(), kSaved - (kKept - 1));
    for (const int64_t next : {kKept - 1, kKept}) {
        PressKey(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        TWebView* reopened = Active()->Browser();
        ASSERT_NE(reopened, nullptr);
        EXPECT_TRUE(
            WaitFor([&] { return reopened->url().toString().toStdString() == saved(next); }));
    }
    EXPECT_EQ(Pages(), kKept + 2);
}
