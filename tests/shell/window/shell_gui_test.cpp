// The main window with the real web engine, offscreen, against local pages.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <set>

#include "browser/shell/cashback/hint_bar.h"
#include "browser/shell/core/logic/actions.h"
#include "browser/shell/core/qt_text.h"
#include "browser/shell/core/skin.h"
#include "browser/shell/tabs/page_control.h"
#include "browser/shell/tabs/web_page.h"
#include "browser/shell/tabs/web_profile.h"
#include "browser/shell/window/tfrm_main.h"
#include "browser/store/database.h"
#include "tests/support/controls.h"
#include "tests/support/files.h"
#include "tests/support/gui_wait.h"
#include "tests/support/local_site.h"
#include "tests/support/page_click.h"
#include "tests/support/site_window_fixture.h"

using kelbo::TCommon;
using kelbo::test::Control;
using kelbo::test::Page;
using kelbo::test::WaitFor;
using namespace kelbo::shell;

namespace {

class ShellTest : public kelbo::test::SiteWindowTest {
  protected:
    // Serves four local pages. The opener page has a target=_blank link, a button that opens
    // /third from script, and buttons calling window.open() with no address and with an empty one.
    ShellTest()
        : SiteWindowTest(
              {{"/first", Page("First page")},
               {"/second", Page("Second page")},
               {"/third", Page("Third page")},
               {"/opener", Page("Opener",
                                "<a id='link' target='_blank' href='/second'>new</a>"
                                "<button id='pop' onclick='pop()'>pop</button>"
                                "<button id='blank' onclick='window.open()'>blank</button>"
                                "<button id='empty' onclick=\"window.open('')\">empty</button>"
                                "<script>function pop() { window.open('/third'); }"
                                "</script>")}}) {
        ShowWindow();
        // The address bar offers the browser's own history too: none of earlier tests'.
        if (auto* store = window_->Store()) store->History().Clear();
    }

    // Opens the site's path through OpenTitled. The id it returns is the one Sheet and Title take.
    int32_t Open(const std::string& path, const std::string& title) {
        return OpenTitled(site_.Url(path), QString::fromStdString(title));
    }

    // The ASSERT only ends this helper early when the tab is gone. runJavaScript starts the script
    // and returns without waiting for it.
    void RunScript(int32_t tabId, const QString& script) {
        TTabSheet* sheet = Sheet(tabId);
        ASSERT_NE(sheet, nullptr);
        sheet->Browser()->page()->runJavaScript(script);
    }

    // Counts visible top-level windows, leaving out menus, tooltips and popups. An open completer
    // list or tooltip then never counts as a second browser window.
    static int VisibleWindows() {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->isWindow() && !widget->inherits("QMenu") &&
                widget->windowType() != Qt::ToolTip && widget->windowType() != Qt::Popup) {
                ++count;
            }
        }
        return count;
    }
};

}  // namespace

TEST_F(ShellTest, TabOpensAndItsRecordGetsAddressAndTitle) {
    // The tab's id is the session's counter, which goes from 0 to 1 here.
    window_->OpenTab(site_.Url("/first"), window_->Session().TabCounter());
    TTabSheet* sheet = window_->FindTabSheet(0);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(window_->Session().TabCounter(), 1);
    EXPECT_EQ(sheet->Tag(), 0);
    // Before the page reports its title, the tab shows the placeholder caption.
    EXPECT_EQ(window_->Page_IE->Caption(sheet), QStringLiteral("about:Tabs"));
    EXPECT_EQ(window_->CurrentWB(), sheet->Browser());
    ASSERT_TRUE(window_->Session().Records().TabExists(0));

    ASSERT_TRUE(WaitFor([&] { return Title(0) == "First page"; }));
    EXPECT_EQ(window_->Session().Records().FindTab(0)->Url, site_.Url("/first"));
    EXPECT_EQ(window_->Page_IE->Caption(sheet), QStringLiteral("First page"));
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("First page - ") + ProductCaption());
    EXPECT_EQ(window_->ApplicationTitle(), QStringLiteral("First page"));
    EXPECT_EQ(window_->windowIconText(), QStringLiteral("First page"));  // the task bar's text
    EXPECT_EQ(window_->E_Addr->currentText().toStdString(), site_.Url("/first"));
    EXPECT_EQ(window_->Session().CurrentUrl(), site_.Url("/first"));
    // The hint panel stays hidden because the local page is not a marketplace page.
    EXPECT_FALSE(kelbo::shell::FindHintPanel(sheet)->isVisible());  // not a marketplace page
}

TEST_F(ShellTest, PopupAndTargetLinkBecomeNewActiveTabs) {
    const int32_t opener = Open("/opener", "Opener");
    TWebView* page = Sheet(opener)->Browser();
    // The user's clicks: a page opens no window on its own.
    const auto click = [this, page, opener](const char* id) {
        // Each popup makes the new tab active, so the opener is brought to the front again before
        // every click on it.
        window_->Page_IE->Choose(window_->Page_IE->IndexOf(Sheet(opener)));
        ASSERT_TRUE(kelbo::test::ClickElement(page, QString::fromLatin1(id)));
    };

    // Tab ids run opener 0, popup 1, link 2, then 3 and 4 for the two blank popups, which is why
    // five pages are counted at the end.
    click("pop");
    ASSERT_TRUE(WaitFor([&] { return Title(1) == "Third page"; }));
    EXPECT_EQ(window_->Page_IE->PageCount(), 2);
    EXPECT_EQ(Active()->Tag(), 1);
    EXPECT_EQ(window_->Session().Records().FindTab(1)->Url, site_.Url("/third"));

    click("link");
    ASSERT_TRUE(WaitFor([&] { return Title(2) == "Second page"; }));
    EXPECT_EQ(window_->Page_IE->PageCount(), 3);
    EXPECT_EQ(Active()->Tag(), 2);
    EXPECT_EQ(window_->CurrentWB(), Active()->Browser());
    EXPECT_EQ(VisibleWindows(), 1);  // never a second window

    // A popup without an address is a blank tab of its own.
    for (const char* button : {"blank", "empty"}) {
        const int32_t id = window_->Session().TabCounter();
        click(button);
        // A blank page has no title to wait for, so the wait is on the session's counter growing
        // by one.
        ASSERT_TRUE(WaitFor([&] { return window_->Session().TabCounter() == id + 1; })) << button;
        EXPECT_EQ(Active()->Tag(), id);
        EXPECT_EQ(window_->CurrentWB(), Active()->Browser());
        EXPECT_EQ(window_->Session().CurrentUrl(), "about:blank");
    }
    EXPECT_EQ(window_->Page_IE->PageCount(), 5);
    EXPECT_EQ(VisibleWindows(), 1);
}

TEST(NewWindows, AWindowWithoutAnAddressShowsABlankPage) {
    // The empty address, about:blank and about:blank#blocked all become about:blank. Any other
    // address, its fragment and other about: pages included, is kept as it is.
    const std::pair<QString, QString> cases[] = {
        {QString(), QStringLiteral("about:blank")},
        {QStringLiteral("about:blank"), QStringLiteral("about:blank")},
        {QStringLiteral("about:blank#blocked"), QStringLiteral("about:blank")},
        {QStringLiteral("http://www.example.com/a#b"),
         QStringLiteral("http://www.example.com/a#b")},
        {QStringLiteral("about:version"), QStringLiteral("about:version")},
    };
    for (const auto& [requested, shown] : cases) {
        EXPECT_EQ(NewWindowAddress(QUrl(requested)), QUrl(shown)) << requested.toStdString();
    }
}

TEST_F(ShellTest, ClosingActivatesTheRightNeighbourElseTheLeftOne) {
    Open("/first", "First page");
    Open("/second", "Second page");
    Open("/third", "Third page");
    ASSERT_EQ(window_->Page_IE->PageCount(), 3);

    // ClosePage takes an index, not a tag. Index 1 is tag 1, and its right neighbour, tag 2,
    // becomes active.
    window_->Page_IE->ClosePage(1);  // the middle one
    ASSERT_EQ(window_->Page_IE->PageCount(), 2);
    EXPECT_EQ(Active()->Tag(), 2);
    EXPECT_EQ(window_->CurrentWB(), Active()->Browser());
    EXPECT_EQ(window_->E_Addr->currentText().toStdString(), site_.Url("/third"));
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Third page - ") + ProductCaption());
    EXPECT_TRUE(window_->Session().Records().TabExists(1));  // the record stays

    // Index 1 now holds tag 2, the rightmost tab, so its left neighbour, tag 0, takes over.
    window_->Page_IE->ClosePage(1);  // now the rightmost
    ASSERT_EQ(window_->Page_IE->PageCount(), 1);
    EXPECT_EQ(Active()->Tag(), 0);
    EXPECT_EQ(window_->Session().CurrentUrl(), site_.Url("/first"));
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("First page - ") + ProductCaption());

    window_->Page_IE->ClosePage(0);  // the last one: the window stays usable
    EXPECT_EQ(window_->Page_IE->PageCount(), 0);
    EXPECT_TRUE(window_->CurrentWB() == nullptr);
    window_->resize(700, 500);
    QApplication::processEvents();
    // With no tab the add button stands at the row's left margin of 3 pixels, the same as
    // ComputeTabWidth gives for zero tabs.
    EXPECT_EQ(Control<QPushButton>(*window_, "B_AddTab")->x(), 3);
    Control<QPushButton>(*window_, "B_AddTab")->click();
    EXPECT_EQ(window_->Page_IE->PageCount(), 1);
    EXPECT_EQ(Active()->Tag(), 3);  // ids are never reused
}

TEST_F(ShellTest, TheCloseButtonOfATabBehindActivatesItFirst) {
    Open("/first", "First page");
    Open("/second", "Second page");
    Open("/third", "Third page");
    QSignalSpy changes(window_->Page_IE, &TPageControl::Change);
    QTabBar* row = window_->Page_IE->TabRow();
    // Tab 0 is behind: the third tab opened last is the active one.
    QWidget* close = row->tabButton(0, QTabBar::RightSide);
    ASSERT_NE(close, nullptr);

    // Clicking a tab's close button first makes that tab active, which is the one Change, and
    // closing it then hands over to tag 1.
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_EQ(window_->Page_IE->PageCount(), 2);
    EXPECT_EQ(changes.count(), 1);  // the closed tab was the active one when it went
    EXPECT_EQ(Active()->Tag(), 1);  // its right neighbour
    EXPECT_EQ(window_->CurrentWB(), Active()->Browser());
    EXPECT_EQ(window_->Session().CurrentUrl(), site_.Url("/second"));
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Second page - ") + ProductCaption());

    // The active tab's own button closes it without another change.
    QTest::mouseClick(row->tabButton(0, QTabBar::RightSide), Qt::LeftButton);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(Active()->Tag(), 2);
    EXPECT_EQ(window_->Session().CurrentUrl(), site_.Url("/third"));
}

TEST_F(ShellTest, ResizeLaysOutToolbarAndTabRow) {
    Open("/first", "First page");
    window_->resize(964, 576);
    ASSERT_TRUE(WaitFor([&] { return window_->width() == 964; }));
    // At 964 pixels wide the address bar starts at 155 and is 519 wide. The menu button ends 5
    // pixels from the right edge.
    EXPECT_EQ(window_->E_Addr->geometry(), QRect(155, 4, 519, 27));
    EXPECT_EQ(window_->B_Meun->geometry().right() + 1, 959);
    EXPECT_EQ(Control<QPushButton>(*window_, "B_Kaidi")->x(), 604);
    EXPECT_EQ(window_->Page_IE->geometry(), QRect(0, 60, 964, 491));
    // With one tab of 200 pixels the add button stands at 3 + 200 = 203, at the tab row's top of
    // 60.
    EXPECT_EQ(Control<QPushButton>(*window_, "B_AddTab")->pos(), QPoint(203, 60));
    // The sheet fills the 964×491 page control below its 31-pixel tab band, leaving 459 pixels of
    // height.
    EXPECT_EQ(Active()->geometry(), QRect(0, 31, 964, 459));
    // Tabs 20 high at the foot of the band over the sheets.
    const QTabBar* row = window_->Page_IE->TabRow();
    // Tab 0's bottom row, mapped into the page control, is y 30, so the tabs end just where the
    // sheets start.
    EXPECT_EQ(row->mapTo(window_->Page_IE, row->tabRect(0).bottomLeft()).y() + 1, 31);
    EXPECT_EQ(row->tabRect(0).size(), QSize(200, 20));
}

TEST_F(ShellTest, GoNavigatesTheCurrentTabAndEnterDoesTheSame) {
    const int32_t id = Open("/first", "First page");
    window_->E_Addr->setEditText(QString::fromStdString(site_.Url("/second")));
    Control<QPushButton>(*window_, "B_GoIE")->click();
    ASSERT_TRUE(WaitFor([&] { return Title(id) == "Second page"; }));
    EXPECT_EQ(window_->Page_IE->PageCount(), 1);

    // Without a scheme "http://" goes in front; Enter acts as Go.
    QLineEdit* edit = window_->E_Addr->lineEdit();
    edit->setFocus();
    edit->setText(QString::fromStdString(site_.Url("/third").substr(7)));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return Title(id) == "Third page"; }));
    EXPECT_EQ(window_->Page_IE->PageCount(), 1);
}

TEST_F(ShellTest, TypingFiltersTheHistoryIntoTheDropDown) {
    // Two of the three history entries hold "taobao", so the list has those two plus the search
    // entry.
    window_->Session().SetUrlHistory(
        {"http://www.taobao.com/", "http://www.jd.com/", "http://item.taobao.com/item.htm?id=1"});
    QLineEdit* edit = window_->E_Addr->lineEdit();
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, "taobao");
    EXPECT_EQ(edit->text(), QStringLiteral("taobao"));
    // A word: the search for it on top, then the history that holds it; the
    // browser's own history answers off the window's thread.
    ASSERT_TRUE(WaitFor([&] { return window_->E_Addr->count() == 3; }));
    EXPECT_EQ(window_->E_Addr->itemText(0), QStringLiteral("搜索 “taobao”"));
    EXPECT_EQ(window_->E_Addr->itemText(2), QStringLiteral("http://item.taobao.com/item.htm?id=1"));
    EXPECT_TRUE(WaitFor([&] { return window_->E_Addr->completer()->popup()->isVisible(); }));

    edit->clear();
    QTest::keyClicks(edit, "nothing.example");
    // A host matching nothing: the whole history, the list not opened.
    EXPECT_TRUE(WaitFor([&] { return !window_->E_Addr->completer()->popup()->isVisible(); }));
    // For a host that matches nothing the list falls back to all three history entries in their
    // given order.
    EXPECT_EQ(window_->E_Addr->count(), 3);
    EXPECT_EQ(window_->E_Addr->itemText(0), QStringLiteral("http://www.taobao.com/"));
}

TEST_F(ShellTest, TypingIsCompletedFromTheHistoryAndEnterGoesThere) {
    const int32_t id = Open("/first", "First page");
    const std::string second = site_.Url("/second");
    window_->Session().SetUrlHistory({site_.Url("/first"), second});
    QLineEdit* edit = window_->E_Addr->lineEdit();
    edit->setFocus();
    edit->clear();
    // The local address ends in "/second", so cutting 5 characters leaves ".../s".
    const QString typed = QString::fromStdString(second.substr(0, second.size() - 5));  // ".../s"
    QTest::keyClicks(edit, typed);
    // The rest of the history entry is filled in and selected, so it never hides what the user
    // types.
    ASSERT_TRUE(WaitFor([&] { return edit->text().toStdString() == second; }));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("econd"));  // typing goes on over it

    QTest::keyClick(edit, Qt::Key_E);  // a typed letter replaces the selection, then completes
    ASSERT_TRUE(WaitFor([&] { return edit->selectedText() == QStringLiteral("cond"); }));
    EXPECT_EQ(edit->text().toStdString(), second);

    // Backspace removes only the selected completion. Nothing completes again until another letter
    // is typed.
    QTest::keyClick(edit, Qt::Key_Backspace);  // takes the completion away, and it stays away
    EXPECT_EQ(edit->text(), typed + QStringLiteral("e"));
    EXPECT_FALSE(edit->hasSelectedText());

    QTest::keyClick(edit, Qt::Key_C);
    ASSERT_TRUE(WaitFor([&] { return edit->text().toStdString() == second; }));
    // Enter goes to the completed address in the same tab, with no new tab.
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return Title(id) == "Second page"; }));
    EXPECT_EQ(window_->Page_IE->PageCount(), 1);
}

TEST_F(ShellTest, ToolbarAndMenusAreBuiltFromTheCommandTable) {
    // Every command except keyboard-only ones is built into a control named by its id. Toolbar and
    // shortcut-row commands become buttons with the command's caption, hint, skin property, size
    // and artwork. The rest become items in the main menu or the share menu.
    for (const Action& command : window_->Session().Actions().All()) {
        if (command.place == Place::KeysOnly) continue;
        const QString name = QString::fromStdString(command.id);
        const QString caption = QString::fromUtf8(command.caption);
        const bool hasPicture = !command.picture.empty();
        if (command.place == Place::Toolbar || command.place == Place::ShortcutRow) {
            auto* button = window_->findChild<QPushButton*>(name);
            ASSERT_NE(button, nullptr) << command.id;
            EXPECT_EQ(button->text(), caption) << command.id;
            EXPECT_EQ(button->toolTip(), QString::fromUtf8(command.hint)) << command.id;
            EXPECT_EQ(button->property("skin").toString(), QString::fromStdString(command.skin));
            EXPECT_EQ(button->geometry().size(), QSize(command.bounds.width, command.bounds.height))
                << command.id;
            EXPECT_EQ(!button->icon().isNull(), hasPicture) << command.id << ": artwork";
            continue;
        }
        QMenu* menu = command.place == Place::MainMenu ? window_->Pop_Main
                                                       : Control<QMenu>(*window_, "Pop_Fenxiang");
        auto* item = menu->findChild<QAction*>(name);
        ASSERT_NE(item, nullptr) << command.id;
        // A command with an empty caption is built as a separator.
        EXPECT_EQ(item->isSeparator(), caption.isEmpty()) << command.id;
        EXPECT_EQ(item->isVisible(), command.visible) << command.id;
        // Qt keeps hidden items disabled whatever they were told.
        if (command.visible) {
            EXPECT_EQ(item->isEnabled(), command.enabled) << command.id;
        }
        EXPECT_EQ(!item->icon().isNull(), hasPicture) << command.id << ": artwork";
    }
    // The window's own names reach the same controls.
    EXPECT_EQ(Control<QPushButton>(*window_, "B_IEKbx")->objectName(), QStringLiteral("B_IEKbx"));
    EXPECT_EQ(Control<QAction>(*window_, "N_wbQQ")->objectName(), QStringLiteral("N_wbQQ"));
    // With no page open, the back button stays disabled.
    EXPECT_FALSE(Control<QPushButton>(*window_, "B_IEBack")->isEnabled())
        << "nothing to go back to yet";
}

TEST_F(ShellTest, NoKeyIsBoundTwice) {
    std::set<std::string> seen;
    for (const Action& action : window_->Session().Actions().All()) {
        // insert returns false in .second when a key string is already in the set, so any key
        // bound twice fails here, across all actions.
        for (const std::string& keys : action.keys) EXPECT_TRUE(seen.insert(keys).second) << keys;
    }
    // These checks confirm that bindings from several groups of commands are in the table.
    EXPECT_TRUE(seen.count("Ctrl+Shift+T") && seen.count("Alt+D") && seen.count("F5") &&
                seen.count("Ctrl+9") && seen.count("Esc"));
}

TEST_F(ShellTest, CopyAddressPutsTheCurrentPagesAddressOnTheClipboard) {
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    auto* item = window_->Pop_Main->findChild<QAction*>(QStringLiteral("N_CopyAddress"));
    ASSERT_NE(item, nullptr);
    // With no tab there is no address, and the clipboard keeps its text.
    item->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before")) << "no tab";

    Open("/first", "First page");
    Open("/second", "Second page");
    // The second tab is active after opening, so its address is copied.
    item->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), site_.Url("/second"));
    // The key does the same, wherever the focus is; shortcuts need the window active.
    window_->Page_IE->TabRow()->setCurrentIndex(0);
    QGuiApplication::clipboard()->clear();
    // The shortcut is window-wide, so it only fires while the window is active.
    ASSERT_TRUE(ActivateWindow());
    PressKey(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), site_.Url("/first"));
}

TEST(Skin, EveryPictureButtonGetsTheRulesOfItsFourStates) {
    // The application's style sheet and font are saved and restored around Apply, so the skin does
    // not reach the tests that run after this one.
    const QString sheet = qApp->styleSheet();
    const QFont font = QApplication::font();
    kelbo::skin::Apply(*qApp);
    const QString applied = qApp->styleSheet();
    qApp->setStyleSheet(sheet);
    QApplication::setFont(font);

    // The @picture-buttons placeholder must have been expanded into real rules.
    EXPECT_FALSE(applied.contains(QStringLiteral("@picture-buttons")));
    // Ten picture buttons times four states (normal, hover, pressed, disabled) gives 40
    // border-image rules.
    EXPECT_EQ(applied.count(QStringLiteral("border-image")), 40);  // ten buttons, four states
    for (const QString& rule :
         {QStringLiteral("QPushButton[skin=\"addtabbutton\"] { border: none; border-image: "
                         "url(\":/skin/addtabbutton.png\"); }"),
          QStringLiteral("QPushButton[skin=\"backbutton\"]:hover { border-image: "
                         "url(\":/skin/backbutton_hover.png\"); }"),
          QStringLiteral("QPushButton[skin=\"userbutton\"]:pressed { border-image: "
                         "url(\":/skin/userbutton_pressed.png\"); }"),
          QStringLiteral("QPushButton[skin=\"meunbutton\"]:disabled { border-image: "
                         "url(\":/skin/meunbutton_disabled.png\"); }")}) {
        EXPECT_TRUE(applied.contains(rule)) << rule.toStdString();
    }
}

namespace {
// Kept at namespace scope because qInstallMessageHandler takes a plain function pointer, which
// cannot capture.
QStringList savedWarnings;
void KeepWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Only warnings in the browser's own category are kept, so Qt's other output does not change
    // the count.
    if (type == QtWarningMsg && QLatin1String(context.category) == QLatin1String("kelbo.browser"))
        savedWarnings << message;
}
}  // namespace

TEST(DataFiles, ASaveWritesTheTextAndAFailedOneLeavesOneLine) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("zoom.txt"));
    SaveDataFile(path, "a.com=1.10\n", "zoom levels");
    // The handler is in place only around the failing save, so exactly one warning is expected.
    // The earlier, successful save adds none.
    const QtMessageHandler previous = qInstallMessageHandler(KeepWarnings);
    // The "missing" folder does not exist, so this save cannot open its file.
    SaveDataFile(folder.filePath(QStringLiteral("missing/zoom.txt")), "x", "zoom levels");
    qInstallMessageHandler(previous);

    EXPECT_EQ(kelbo::test::ReadFile(path.toStdString()), "a.com=1.10\n");
    ASSERT_EQ(savedWarnings.size(), 1);
    EXPECT_TRUE(savedWarnings[0].startsWith(QStringLiteral("zoom levels not saved:")))
        << savedWarnings[0].toStdString();
}
