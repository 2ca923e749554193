// What a user of any browser expects of the address bar and the tabs, with the
// real web engine offscreen: words are searched for on the sandbox's service
// site, pages are served on loopback by the test itself.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QWebEnginePage>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "browser/shell/bookmarks/bookmark_dialog.h"
#include "browser/shell/bookmarks/bookmarks_manager.h"
#include "browser/shell/bookmarks/browser_bookmarks.h"
#include "browser/shell/core/qt_text.h"
#include "browser/shell/downloads/downloads.h"
#include "browser/shell/permissions/permissions.h"
#include "browser/shell/tabs/page_control.h"
#include "browser/shell/tabs/tab_menu.h"
#include "browser/shell/tabs/web_page.h"
#include "browser/shell/toolbar/logic/site_addresses.h"
#include "browser/shell/window/browser_features.h"
#include "browser/shell/window/default_browser.h"
#include "browser/shell/window/tfrm_main.h"
#include "browser/store/database.h"
#include "tests/support/controls.h"
#include "tests/support/gui_wait.h"
#include "tests/support/local_site.h"
#include "tests/support/page_click.h"
#include "tests/support/sandbox_environment.h"
#include "tests/support/site_window_fixture.h"
#include "tests/support/while_modal.h"

using kelbo::test::ClickElement;
using kelbo::test::Page;
using kelbo::test::WaitFor;
using kelbo::test::WhileModal;
using namespace kelbo::shell;

namespace {

class ConventionsTest : public kelbo::test::SiteWindowTest {
  protected:
    ConventionsTest()
        : SiteWindowTest(
              {{"/", Page("Site root")},
               {"/dialogs.html", Page("Dialogs")},
               {"/app", Page("App", "<a id='anchor' name='part'>part</a>")},
               {"/one", Page("One")},
               {"/two", Page("Two")},
               {"/links", Page("Links",
                               "<p><a id='one' href='/one'>one</a></p>"
                               "<p><a id='two' href='/two'>two</a></p>"
                               "<p><a id='blank' href='/two' target='_blank'>two</a></p>")},
               {"/words", Page("Words", "<p id='words'>red   dress</p>")},
               {"/markup", Page("&lt;b&gt;x&lt;/b&gt;&lt;i&gt;&amp;A")}}) {
        UseOwnDataFolder();
        ShowWindow();
        EXPECT_TRUE(ActivateWindow());
    }

    QLineEdit* Address() const { return window_->E_Addr->lineEdit(); }
    QAbstractItemView* List() const { return window_->E_Addr->completer()->popup(); }
    TWebView* Current() const { return window_->CurrentWB(); }

    // Types into the address bar as a user does, from an empty bar; Chinese
    // through the input method.
    void Type(const QString& text) {
        EXPECT_TRUE(ActivateWindow());
        Address()->setFocus();
        Address()->clear();
        if (text.toLatin1() == text.toUtf8()) return QTest::keyClicks(Address(), text);
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(Address(), &commit);
    }
    bool Shows(const std::string& address) const {
        // Compared as the user reads them: the engine may encode otherwise.
        return Current() != nullptr &&
               Current()->url().toString() ==
                   QUrl::fromEncoded(QByteArray::fromStdString(address)).toString() &&
               !Current()->page()->isLoading();
    }
    void RunScript(const QString& script) { Current()->page()->runJavaScript(script); }

    // A real click on the link `id` of the current page.
    void ClickLink(const char* id, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
        ASSERT_TRUE(ClickElement(Current(), QLatin1String(id), button, modifiers)) << id;
    }
    // The tab row's pages by their titles, left to right.
    QStringList Row() const {
        QStringList titles;
        for (const TTabSheet* sheet : window_->Page_IE->Pages()) {
            titles << (sheet->Browser() ? sheet->Browser()->title() : QString());
        }
        return titles;
    }
};

}  // namespace

TEST_F(ConventionsTest, WordsTypedInTheAddressBarAreSearchedForAndHostsAreOpened) {
    const int32_t id = OpenTitled(site_.Url("/"), QStringLiteral("Site root"));
    struct Case {
        QString typed;
        std::string address;
    };
    const Case cases[] = {
        {QStringLiteral("连衣裙"), SearchWordsAddress(ToGbk(QStringLiteral("连衣裙")))},
        {QStringLiteral("red dress"), SearchWordsAddress("red dress")},
        // A host with a port and a path, without a scheme, is an address.
        {QString::fromStdString(site_.Url("/dialogs.html").substr(7)), site_.Url("/dialogs.html")},
    };
    for (const Case& c : cases) {
        Type(c.typed);
        QTest::keyClick(Address(), Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&] { return Shows(c.address); })) << c.address;
        EXPECT_EQ(Current()->Tag(), id) << "in the same tab";
    }
    // The search page is the service's own, and it found the words.
    Type(QStringLiteral("red dress"));
    QTest::keyClick(Address(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor(
        [&] { return Current()->title() == QStringLiteral("搜索：red dress - Kelbo 返利网"); }));

    // The list offers the search as its first row; a click on it searches.
    Type(QStringLiteral("耳机"));
    ASSERT_TRUE(WaitFor([&] {
        return List()->isVisible() && window_->E_Addr->itemText(0) == QStringLiteral("搜索 “耳机”");
    }));
    const QRect row = List()->visualRect(List()->model()->index(0, 0));
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(WaitFor([&] { return Shows(SearchWordsAddress(ToGbk(QStringLiteral("耳机")))); }));
    EXPECT_FALSE(List()->isVisible());
}

TEST_F(ConventionsTest, ACompleteAddressIsOpenedAsTypedAndEnterClosesTheList) {
    OpenTitled(site_.Url("/dialogs.html"), QStringLiteral("Dialogs"));
    OpenTitled(site_.Url("/app"), QStringLiteral("App"));
    // What the user typed ends in "/": the visited page below it is not offered inline.
    const QString root = QString::fromStdString(site_.Url("/"));
    Type(root);
    EXPECT_EQ(Address()->text(), root);
    EXPECT_FALSE(Address()->hasSelectedText());
    ASSERT_TRUE(WaitFor([&] { return List()->isVisible(); }));
    QTest::keyClick(Address(), Qt::Key_Return);
    EXPECT_FALSE(List()->isVisible());
    ASSERT_TRUE(WaitFor([&] { return Shows(site_.Url("/")); }));
    EXPECT_EQ(Current()->title(), QStringLiteral("Site root"));
}

TEST_F(ConventionsTest, TheAddressBarFollowsThePagesOwnAddressChangesUnlessTheUserTypes) {
    OpenTitled(site_.Url("/app"), QStringLiteral("App"));
    Current()->setFocus();
    const auto shown = [&] { return Address()->text().toStdString(); };

    RunScript(QStringLiteral("history.pushState({}, '', '/app/pushed')"));
    ASSERT_TRUE(WaitFor([&] { return shown() == site_.Url("/app/pushed"); }));
    RunScript(QStringLiteral("history.replaceState({}, '', '/app/replaced?x=1')"));
    ASSERT_TRUE(WaitFor([&] { return shown() == site_.Url("/app/replaced?x=1"); }));
    RunScript(QStringLiteral("location.hash = 'part'"));
    ASSERT_TRUE(WaitFor([&] { return shown() == site_.Url("/app/replaced?x=1#part"); }));

    // Another tab and back: the tab's current address, not the one it titled with.
    OpenTitled(site_.Url("/"), QStringLiteral("Site root"));
    window_->Page_IE->TabRow()->setCurrentIndex(0);
    EXPECT_EQ(shown(), site_.Url("/app/replaced?x=1#part"));

    // What the user is typing stays.
    Type(QStringLiteral("my words"));
    RunScript(QStringLiteral("history.pushState({}, '', '/app/later')"));
    ASSERT_TRUE(WaitFor([&] { return Current()->url().path() == QStringLiteral("/app/later"); }));
    QTest::qWait(100);
    EXPECT_EQ(Address()->text(), QStringLiteral("my words"));
}

TEST_F(ConventionsTest, ATabBehindNeverTakesOverTheAddressBarOrCaption) {
    const int32_t behind = OpenTitled(site_.Url("/one"), QStringLiteral("One"));
    OpenTitled(site_.Url("/two"), QStringLiteral("Two"));
    const QString caption = window_->windowTitle();
    Sheet(behind)->Browser()->page()->runJavaScript(
        QStringLiteral("document.title = 'Moved'; history.pushState({}, '', '/one/moved');"
                       " setTimeout(() => { location = '/words'; }, 50);"));
    ASSERT_TRUE(WaitFor([&] { return Title(behind) == "Words"; }));
    EXPECT_EQ(Address()->text().toStdString(), site_.Url("/two"));
    EXPECT_EQ(window_->windowTitle(), caption);
    EXPECT_EQ(window_->Page_IE->Caption(Sheet(behind)), QStringLiteral("Words"));
    // Shown, it is the window's.
    window_->Page_IE->TabRow()->setCurrentIndex(0);
    EXPECT_EQ(Address()->text().toStdString(), site_.Url("/words"));
}

TEST_F(ConventionsTest, APagesTitleIsShownAsTextNeverAsMarkup) {
    const QString title = QStringLiteral("<b>x</b><i>&A");
    OpenTitled(site_.Url("/markup"), title);
    // What the tooltip shows, read the way Qt reads it.
    const QString tip = window_->Page_IE->TabRow()->tabToolTip(0);
    QTextDocument shown;
    if (Qt::mightBeRichText(tip)) {
        shown.setHtml(tip);
    } else {
        shown.setPlainText(tip);
    }
    EXPECT_EQ(shown.toPlainText(), title);
    EXPECT_EQ(window_->Page_IE->Caption(Active()), title);
    EXPECT_EQ(window_->Page_IE->TabRow()->tabText(0), QStringLiteral("<b>x</b><i>&&A"))
        << "no mnemonic";
    // The status line takes pages' and files' names.
    EXPECT_EQ(window_->L_State->textFormat(), Qt::PlainText);
}

TEST_F(ConventionsTest, LinksOpenedWithCtrlOrTheMiddleButtonGoBehindRightAfterTheirPage) {
    OpenTitled(site_.Url("/"), QStringLiteral("Site root"));
    const int32_t links = OpenTitled(site_.Url("/links"), QStringLiteral("Links"));
    OpenTitled(site_.Url("/app"), QStringLiteral("App"));
    window_->Page_IE->TabRow()->setCurrentIndex(1);
    ASSERT_EQ(Active()->Tag(), links);
    const QStringList start = {QStringLiteral("Site root"), QStringLiteral("Links"),
                               QStringLiteral("App")};

    ClickLink("one", Qt::LeftButton, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return Pages() == 4 && Row().contains(QStringLiteral("One")); }));
    ClickLink("two", Qt::MiddleButton, Qt::NoModifier);
    ASSERT_TRUE(WaitFor([&] { return Pages() == 5 && Row().contains(QStringLiteral("Two")); }));
    // Behind: the page stays, and the new tabs follow it in the order they were opened.
    EXPECT_EQ(Active()->Tag(), links);
    EXPECT_EQ(Row(), (QStringList{start[0], start[1], QStringLiteral("One"), QStringLiteral("Two"),
                                  start[2]}));

    // Ctrl+Shift+click, and a link with a target: in front, still after the page's own.
    ClickLink("one", Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([&] { return Pages() == 6 && Active()->Tag() != links; }));
    EXPECT_EQ(window_->Page_IE->IndexOf(Active()), 4);
    ASSERT_TRUE(WaitFor([&] { return Current()->title() == QStringLiteral("One"); }));
    window_->Page_IE->TabRow()->setCurrentIndex(1);
    ClickLink("blank", Qt::LeftButton, Qt::NoModifier);
    ASSERT_TRUE(WaitFor([&] { return Pages() == 7 && Active()->Tag() != links; }));
    EXPECT_EQ(window_->Page_IE->IndexOf(Active()), 5);
}

TEST_F(ConventionsTest, TabsAreDraggedClosedWithTheMiddleButtonAndHaveAMenu) {
    window_->StartSession();
    const int32_t root = OpenTitled(site_.Url("/"), QStringLiteral("Site root"));
    const int32_t one = OpenTitled(site_.Url("/one"), QStringLiteral("One"));
    const int32_t two = OpenTitled(site_.Url("/two"), QStringLiteral("Two"));
    TPageControl* tabs = window_->Page_IE;

    // Dragged to the front: Ctrl+1 and the kept session follow the row.
    tabs->MovePage(2, 0);
    EXPECT_EQ(Row(), (QStringList{QStringLiteral("Two"), QStringLiteral("Site root"),
                                  QStringLiteral("One")}));
    EXPECT_EQ(Active()->Tag(), two);
    tabs->TabRow()->setCurrentIndex(2);
    QTest::keyClick(window_.get(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(Active()->Tag(), two);
    EXPECT_EQ(Current(), tabs->Page(0)->Browser());
    ASSERT_TRUE(WaitFor([&] {
        const auto saved = window_->Store()->Session().Load();
        return saved.tabs.size() == 3 && saved.tabs[0].url == site_.Url("/two");
    }));

    // The middle button closes the tab under it and leaves the active one.
    QTabBar* row = tabs->TabRow();
    QTest::mouseClick(row, Qt::MiddleButton, {}, row->tabRect(2).center());
    ASSERT_EQ(Pages(), 2);
    EXPECT_EQ(Active()->Tag(), two);
    EXPECT_EQ(Sheet(one), nullptr);

    // The menu of the tab under the pointer.
    auto* menus = tabs->findChild<TTabMenu*>();
    ASSERT_NE(menus, nullptr);
    const auto run = [&](int index, const char* name) {
        std::unique_ptr<QMenu> menu = menus->MenuFor(index);
        auto* item = menu->findChild<QAction*>(QLatin1String(name));
        ASSERT_NE(item, nullptr) << name;
        item->trigger();
    };
    run(1, "N_TabDuplicate");
    ASSERT_EQ(Pages(), 3);
    EXPECT_EQ(tabs->IndexOf(Active()), 2);
    ASSERT_TRUE(WaitFor([&] { return Current()->title() == QStringLiteral("Site root"); }));
    run(0, "N_TabCloseRight");
    EXPECT_EQ(Pages(), 1);
    EXPECT_EQ(Active()->Tag(), two);
    run(0, "N_TabReopenClosed");
    ASSERT_EQ(Pages(), 2);
    run(1, "N_TabCloseOthers");
    ASSERT_EQ(Pages(), 1);
    EXPECT_NE(Active()->Tag(), two);
    QSignalSpy reloaded(Current()->page(), &QWebEnginePage::loadStarted);
    run(0, "N_TabReload");
    EXPECT_TRUE(WaitFor([&] { return !reloaded.isEmpty(); }));
    run(0, "N_TabClose");
    EXPECT_EQ(Pages(), 0);
    (void)root;
}

TEST_F(ConventionsTest, ClosingTheWindowWithSeveralTabsAsksUnlessTheyComeBack) {
    // Scripts never see the question; a user does.
    const QByteArray toStderr = qgetenv("KELBO_MESSAGES_TO_STDERR");
    qunsetenv("KELBO_MESSAGES_TO_STDERR");
    window_->StartSession();
    OpenTitled(site_.Url("/one"), QStringLiteral("One"));
    OpenTitled(site_.Url("/two"), QStringLiteral("Two"));

    QString asked;
    bool closed = false;
    // Answers the question with `button`, ticking "不再询问" first when told;
    // with no button, fails when any question comes.
    const auto answer = [&](const char* button, bool dontAsk) {
        closed = false;
        WhileModal([&asked, &closed, button, dontAsk] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return closed;
            asked = box->text();
            if (button == nullptr) {
                ADD_FAILURE() << "asked " << asked.toStdString();
                box->reject();
                return true;
            }
            if (dontAsk) box->findChild<QCheckBox*>(QStringLiteral("C_DontAsk"))->setChecked(true);
            box->findChild<QPushButton*>(QLatin1String(button))->click();
            return true;
        });
    };
    answer("B_KeepTabs", false);
    EXPECT_FALSE(window_->close());
    EXPECT_EQ(asked, QStringLiteral("要关闭 2 个标签页吗？"));
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(Pages(), 2);

    answer("B_CloseTabs", true);
    EXPECT_TRUE(window_->close());
    EXPECT_FALSE(window_->Store()->Session().AskBeforeClosingTabs());
    window_->show();
    answer(nullptr, false);
    EXPECT_TRUE(window_->close()) << "not asked again";
    closed = true;

    // Tabs that come back at the next start need no question either.
    window_->Store()->Session().SetAskBeforeClosingTabs(true);
    window_->Store()->Session().SetRestoreOnStart(true);
    window_->show();
    answer(nullptr, false);
    EXPECT_TRUE(window_->close());
    closed = true;
    qputenv("KELBO_MESSAGES_TO_STDERR", toStderr);
}

TEST_F(ConventionsTest, SelectedTextIsSearchedForFromThePagesMenu) {
    OpenTitled(site_.Url("/"), QStringLiteral("Site root"));
    const int32_t words = OpenTitled(site_.Url("/words"), QStringLiteral("Words"));
    OpenTitled(site_.Url("/one"), QStringLiteral("One"));
    window_->Page_IE->TabRow()->setCurrentIndex(1);
    bool selected = false;
    Current()->page()->runJavaScript(
        QStringLiteral("const range = document.createRange();"
                       "range.selectNodeContents(document.getElementById('words'));"
                       "getSelection().removeAllRanges(); getSelection().addRange(range); true"),
        [&](const QVariant&) { selected = true; });
    ASSERT_TRUE(WaitFor([&] { return selected; }));

    ClickLink("words", Qt::RightButton, Qt::NoModifier);
    QAction* search = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        search = menu ? menu->findChild<QAction*>(QStringLiteral("N_SearchSelection")) : nullptr;
        return search != nullptr;
    }));
    EXPECT_EQ(search->text(), QStringLiteral("用 Zentiq 搜索 “red dress”"));
    search->trigger();
    QApplication::activePopupWidget()->close();

    // A tab in front, right after the page, on the service's search.
    ASSERT_EQ(Pages(), 4);
    EXPECT_NE(Active()->Tag(), words);
    EXPECT_EQ(window_->Page_IE->IndexOf(Active()), 2);
    ASSERT_TRUE(WaitFor([&] { return Shows(SearchWordsAddress("red dress")); }));
    EXPECT_EQ(Current()->title(), QStringLiteral("搜索：red dress - Kelbo 返利网"));
}

TEST_F(ConventionsTest, TheDefaultBrowserRowIsOfferedUntilTheDesktopSaysSo) {
    // The desktop's tool, standing in: it records its calls and says "no"
    // until it is told to set.
    QTemporaryDir tool;
    ASSERT_TRUE(tool.isValid());
    const QString calls = tool.filePath(QStringLiteral("calls"));
    const QString state = tool.filePath(QStringLiteral("state"));
    QFile answer(state);
    ASSERT_TRUE(answer.open(QIODevice::WriteOnly));
    answer.write("no\n");
    answer.close();
    QFile script(tool.filePath(QStringLiteral("xdg-settings")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\n"
                                "case \"$1\" in check) cat '%2' ;; set) echo yes > '%2' ;; esac\n")
                     .arg(calls, state)
                     .toLocal8Bit());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(tool.path()) + ":" + path);

    TDefaultBrowser* desktop = window_->Features->DefaultBrowser();
    auto* row = window_->Pop_Main->findChild<QAction*>(QStringLiteral("N_DefaultBrowser"),
                                                       Qt::FindDirectChildrenOnly);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->isVisible()) << "not before the desktop has answered";
    desktop->Check();
    ASSERT_TRUE(WaitFor([&] { return row->isVisible(); }));
    EXPECT_EQ(row->text(), QStringLiteral("设为默认浏览器"));

    row->trigger();
    EXPECT_TRUE(WaitFor(
        [&] { return window_->L_State->text() == QStringLiteral("已将 KelboIE 设为默认浏览器"); }));
    EXPECT_TRUE(WaitFor([&] { return !row->isVisible(); })) << "hidden once it is the default";
    qputenv("PATH", path);

    QFile recorded(calls);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromLocal8Bit(recorded.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString check = QStringLiteral("check default-web-browser com.kelbo.kelboie.desktop");
    const QString set = QStringLiteral("set default-web-browser com.kelbo.kelboie.desktop");
    EXPECT_EQ(lines.count(set), 1) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lines.count(check) + 1, lines.size()) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lines.value(0), check);
}

namespace {

const std::string kHome = "http://www.kelbo.com/";
const QString kHomeTitle = QStringLiteral("Kelbo 返利网 - 首页");
const std::string kProductPage =
    "http://item.taobao.com/item.htm?id=520000000001"
    "&ali_trackid=2:mm_12345678_0_0:1735689600_201_1&spm=privatewin";

// A window with the settings a packaged browser reads, so that product pages
// show their cashback, and its own data folder.
class PrivateWindowTest : public kelbo::test::WindowTest {
  protected:
    PrivateWindowTest() {
        UseOwnDataFolder();
        // Downloads go out of the data folder, into one of this test's own.
        qputenv("XDG_DOWNLOAD_DIR", downloads_.path().toLocal8Bit());
        ShowWindow(kelbo::test::SandboxWorld::Instance().MakeCommon());
    }
    ~PrivateWindowTest() override { qunsetenv("XDG_DOWNLOAD_DIR"); }

    static std::filesystem::path DataFolder() { return qgetenv("KELBO_DATA_DIR").toStdString(); }
    // Every file of the data folder, the database and the engine's included.
    static std::set<std::string> Files() {
        std::set<std::string> files;
        std::error_code error;
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(DataFolder(), error)) {
            if (entry.is_regular_file(error)) files.insert(entry.path().string());
        }
        return files;
    }
    // The files holding `text`, as UTF-8 or UTF-16.
    static std::vector<std::string> Holding(const std::string& text) {
        const QString wide = QString::fromStdString(text);
        const std::string utf16(reinterpret_cast<const char*>(wide.utf16()),
                                static_cast<size_t>(wide.size()) * 2);
        std::vector<std::string> found;
        for (const std::string& file : Files()) {
            std::ifstream in(file, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            if (bytes.find(text) != std::string::npos || bytes.find(utf16) != std::string::npos) {
                found.push_back(file);
            }
        }
        return found;
    }
    // The private window opened last.
    static Tfrm_Main* PrivateWindow() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<Tfrm_Main*>(widget);
            if (window != nullptr && window->OffTheRecord() && window->isVisible()) return window;
        }
        return nullptr;
    }
    // A menu's rows as it shows them when it opens.
    static QStringList Rows(QMenu* menu) {
        emit menu->aboutToShow();
        QStringList rows;
        for (const QAction* item : menu->actions()) rows << item->text();
        return rows;
    }
    // The current tab of `window` on the home page with `query`, its load over.
    static bool ShowsHome(Tfrm_Main* window, const char* query) {
        TWebView* browser = window->CurrentWB();
        return browser != nullptr && browser->url().query() == QLatin1String(query) &&
               browser->title() == kHomeTitle && !browser->page()->isLoading();
    }
    // An address typed into `window`'s address bar and gone to.
    static void Go(Tfrm_Main* window, const std::string& address) {
        QLineEdit* bar = window->E_Addr->lineEdit();
        bar->setFocus();
        bar->setText(QString::fromStdString(address));
        QTest::keyClick(bar, Qt::Key_Return);
    }

    QTemporaryDir downloads_;
};

}  // namespace

// Keys typed right after Ctrl+Shift+N, before the desktop has moved the
// focus, reach the new window's address bar; once that window is active, the
// old window's keys are its own again.
TEST_F(PrivateWindowTest, KeysTypedRightAfterOpeningGoToTheNewAddressBar) {
    window_->StartSession();
    OpenTitled(kHome, kHomeTitle);
    QLineEdit* oldBar = window_->E_Addr->lineEdit();
    oldBar->setFocus();
    oldBar->clear();
    QTest::keyClick(window_.get(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QPointer<Tfrm_Main> incognito = PrivateWindow();
    ASSERT_NE(incognito, nullptr);
    QLineEdit* newBar = incognito->E_Addr->lineEdit();

    QTest::keyClicks(oldBar, QStringLiteral("item.taobao.com"));
    EXPECT_EQ(newBar->text(), QStringLiteral("item.taobao.com"));
    EXPECT_EQ(oldBar->text(), QString());

    incognito->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(incognito.data()));
    QTest::keyClicks(oldBar, QStringLiteral("x"));
    EXPECT_EQ(oldBar->text(), QStringLiteral("x"));
    EXPECT_EQ(newBar->text(), QStringLiteral("item.taobao.com"));
    incognito->close();
}

TEST_F(PrivateWindowTest, APrivateWindowKeepsNothingOfItsPagesAndShowsTheCashback) {
    window_->StartSession();
    OpenTitled(kHome, kHomeTitle);
    kelbo::store::Database* data = window_->Store();
    ASSERT_NE(data, nullptr);
    const int64_t kept = data->Bookmarks().AddOrEdit(kHome, "主窗口的收藏");
    // What the engine of the window writes for its own page is in.
    QTest::qWait(2000);
    const std::set<std::string> before = Files();

    QTest::keyClick(window_.get(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QPointer<Tfrm_Main> incognito = PrivateWindow();
    ASSERT_NE(incognito, nullptr);
    EXPECT_TRUE(incognito->windowTitle().startsWith(QStringLiteral("无痕窗口 - ")));
    auto* mark = incognito->findChild<QLabel*>(QStringLiteral("L_OffTheRecord"));
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(mark->text(), QStringLiteral("无痕"));
    EXPECT_EQ(incognito->Page_IE->PageCount(), 1);
    EXPECT_EQ(incognito->Store(), data) << "one connection to the database";

    // The cashback as in the main window.
    const int32_t product = incognito->Session().TabCounter();
    incognito->OpenTab(kProductPage, product);
    auto* cashback = kelbo::test::Control<QPushButton>(*incognito, "B_IEKbx");
    ASSERT_NE(cashback, nullptr);
    ASSERT_TRUE(WaitFor([&] {
        return cashback->toolTip() == QStringLiteral("售价 59.00，返现 3.75");
    })) << cashback->toolTip().toStdString();
    ASSERT_TRUE(WaitFor([&] { return !incognito->CurrentWB()->page()->isLoading(); }));
    // A zoom step and a site's answer given in the window last only as long
    // as it does.
    QTest::keyClick(incognito.data(), Qt::Key_Equal, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return incognito->CurrentWB()->zoomFactor() > 1.0; }));
    incognito->Features->Permissions()->Remember("http://item.taobao.com",
                                                 kelbo::shell::SitePermission::Popups, true);
    EXPECT_TRUE(incognito->Features->Permissions()
                    ->Answers()
                    .Find("http://item.taobao.com", kelbo::shell::SitePermission::Popups)
                    .value_or(false));
    // A typed address, a cookie and the page's storage.
    Go(incognito, kHome + "?private-visit");
    ASSERT_TRUE(WaitFor([&] { return ShowsHome(incognito, "private-visit"); }));
    bool stored = false;
    incognito->CurrentWB()->page()->runJavaScript(
        QStringLiteral("document.cookie = 'privatemark=1; max-age=3600';"
                       " localStorage.setItem('privatemark', 'privatemark'); 1"),
        [&](const QVariant&) { stored = true; });
    ASSERT_TRUE(WaitFor([&] { return stored; }));

    // A download is listed in the window, and nowhere else.
    Go(incognito, "http://dl.kelbo.com/files/privatefile.bin?size=3000");
    TDownloads* downloads = incognito->Features->Downloads();
    ASSERT_NE(downloads, nullptr);
    ASSERT_TRUE(WaitFor([&] {
        return !downloads->Items().empty() &&
               downloads->Items().back()->CurrentState() == TDownload::State::Completed;
    }));
    EXPECT_EQ(downloads->Items().size(), 1U) << "the other windows' downloads are not listed";

    // A closed tab comes back from the window's own memory.
    const int tabs = incognito->Page_IE->PageCount();
    incognito->Page_IE->ClosePage(incognito->Page_IE->IndexOf(incognito->CurrentSheet()));
    ASSERT_EQ(incognito->Page_IE->PageCount(), tabs - 1);
    EXPECT_EQ(data->Session().ClosedCount(), 0);
    QTest::keyClick(incognito.data(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([&] {
        TWebView* browser = incognito->CurrentWB();
        return incognito->Page_IE->PageCount() == tabs && browser != nullptr &&
               browser->url().query() == QStringLiteral("private-visit");
    }));

    // The browser's bookmarks, read and added to as in any window; the
    // bookmarked page is its own, as its address is then kept.
    QMenu* menu = incognito->Features->Bookmarks()->Menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Rows(menu), QStringList{QStringLiteral("主窗口的收藏")});
    const std::string bookmarked = kHome + "?bookmarked-in-private";
    incognito->OpenTab(bookmarked, incognito->Session().TabCounter());
    ASSERT_TRUE(WaitFor([&] { return ShowsHome(incognito, "bookmarked-in-private"); }));
    QTest::keyClick(incognito.data(), Qt::Key_D, Qt::ControlModifier);
    TBookmarkDialog* dialog = incognito->Features->Bookmarks()->Dialog();
    ASSERT_NE(dialog, nullptr);
    dialog->E_Name->setText(QStringLiteral("无痕窗口的收藏"));
    dialog->B_Done->click();
    EXPECT_TRUE(data->Bookmarks().FindByUrl(bookmarked).has_value());
    EXPECT_TRUE(
        Rows(window_->Features->Bookmarks()->Menu()).contains(QStringLiteral("无痕窗口的收藏")));
    incognito->Features->Bookmarks()->ShowManager();
    TBookmarksManager* manager = incognito->Features->Bookmarks()->Manager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->L_Status->text(), QString());
    EXPECT_TRUE(manager->Row(kept).isValid());
    manager->close();

    // The question before closing its tabs keeps the user's answer for every window.
    const QByteArray toStderr = qgetenv("KELBO_MESSAGES_TO_STDERR");
    qunsetenv("KELBO_MESSAGES_TO_STDERR");
    QString asked;
    WhileModal([&asked] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return false;
        asked = box->text();
        box->findChild<QCheckBox*>(QStringLiteral("C_DontAsk"))->setChecked(true);
        box->findChild<QPushButton*>(QStringLiteral("B_CloseTabs"))->click();
        return true;
    });
    incognito->close();
    qputenv("KELBO_MESSAGES_TO_STDERR", toStderr);
    EXPECT_EQ(asked, QStringLiteral("要关闭 %1 个标签页吗？").arg(tabs + 1));
    EXPECT_FALSE(data->Session().AskBeforeClosingTabs());
    ASSERT_TRUE(WaitFor([&] { return incognito.isNull(); })) << "freed once closed";
    EXPECT_EQ(data->History().Frequent("bookmarked-in-private", 10).size(), 0U)
        << "the bookmarked page is no visit";
    // The main window keeps what it keeps and writes it out as it ends.
    window_.reset();
    // The main window's own home page lists the product too: only what
    // is the private window's alone is looked for.
    for (const char* text : {"private-visit", "privatemark", "privatewin", "privatefile"}) {
        EXPECT_EQ(Holding(text), std::vector<std::string>{}) << text;
    }
    for (const char* kept : {"zoom.txt", "permissions.txt"}) {
        std::ifstream in(DataFolder() / kept, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(bytes.find("taobao"), std::string::npos) << kept;
    }
    std::vector<std::string> added;
    for (const std::string& file : Files()) {
        const bool engine =
            file.find("/cache/") != std::string::npos || file.find("Cookies") != std::string::npos;
        if (engine && before.count(file) == 0) added.push_back(file);
    }
    EXPECT_EQ(added, std::vector<std::string>{}) << "no cookie or cache file of the private window";
}
