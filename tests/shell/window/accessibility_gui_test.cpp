// The window as a screen reader and a keyboard user meet it: every control
// named in Chinese, the toolbar reached with Tab and its focus seen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include "browser/shell/core/logic/actions.h"
#include "browser/shell/tabs/page_control.h"
#include "browser/shell/window/tfrm_main.h"
#include "tests/support/accessible_names.h"
#include "tests/support/controls.h"
#include "tests/support/gui_wait.h"
#include "tests/support/local_site.h"
#include "tests/support/site_window_fixture.h"

using kelbo::test::Control;
using kelbo::test::Page;
using kelbo::test::UnnamedControls;
using kelbo::test::WaitFor;
using namespace kelbo::shell;

namespace {

// Each test gets a window that serves one page with an input field at /first and uses a data
// folder of its own. The window is already shown, so focus and grabbing work.
class AccessibilityTest : public kelbo::test::SiteWindowTest {
  protected:
    AccessibilityTest() : SiteWindowTest({{"/first", Page("First page", "<input id='field'>")}}) {
        UseOwnDataFolder();
        ShowWindow();
    }

    // Finds the action by id in the window's session and runs it. ASSERT_NE returns from this
    // helper only, so the calling test goes on after a missing id is reported.
    void Run(const char* id) {
        const Action* action = window_->Session().Actions().Find(id);
        ASSERT_NE(action, nullptr) << id;
        window_->Session().Run(*action);
    }
};

TEST_F(AccessibilityTest, EveryControlOfTheWindowAndItsPanelsHasAChineseName) {
    OpenTitled(site_.Url("/first"), QStringLiteral("First page"));
    window_->OpenTab("about:blank", window_->Session().TabCounter());  // a tab without a title
    for (const char* panel : {"K_Find", "N_Downloads", "N_History", "N_ManageBookmarks"})
        Run(panel);
    Run("N_AddBookmark");  // the current tab's blank page has none to keep
    // Back on the titled first tab the action has a page to keep, so its dialog opens and joins
    // the windows checked below.
    window_->Page_IE->TabRow()->setCurrentIndex(0);
    Run("N_AddBookmark");

    int windows = 0;
    // Hidden windows, menus and tooltips are passed over here; the menus are popped up and checked
    // one at a time below.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || top->inherits("QMenu") || top->windowType() == Qt::ToolTip) {
            continue;
        }
        ++windows;
        // The result is compared with an empty string, so a failure prints whatever
        // UnnamedControls returned for that window.
        EXPECT_EQ(UnnamedControls(top), "") << top->objectName().toStdString();
    }
    EXPECT_GE(windows, 4) << "the window, the history, the bookmarks and the bookmark dialog";

    // A menu is only checked while shown, so each one is popped up near the window's corner,
    // waited for, checked and closed before the next.
    for (QMenu* menu : {window_->Pop_Main, Control<QMenu>(*window_, "Pop_Fenxiang")}) {
        menu->popup(window_->mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }));
        EXPECT_EQ(UnnamedControls(menu), "") << menu->objectName().toStdString();
        menu->close();
    }
}

TEST_F(AccessibilityTest, PictureButtonsAreNamedByWhatTheyDo) {
    const struct {
        QWidget* control;
        QString name;
    } cases[] = {
        {Control<QPushButton>(*window_, "B_Fenxiang"), QStringLiteral("分享")},
        {Control<QPushButton>(*window_, "B_GoIE"), QStringLiteral("转到")},
        {Control<QPushButton>(*window_, "B_AddTab"), QStringLiteral("新建标签页")},
        {Control<QPushButton>(*window_, "B_IEBack"), QStringLiteral("后退")},
        {window_->E_Addr->lineEdit(), QStringLiteral("地址栏")},
    };
    for (const auto& c : cases) {
        // The name is read through Qt's accessibility interface, as a screen reader gets it, not
        // from the widget's own text.
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(c.control);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->text(QAccessible::Name), c.name) << c.control->objectName().toStdString();
    }
    // A tab's close button says so, whatever its page.
    OpenTitled(site_.Url("/first"), QStringLiteral("First page"));
    // The close button can sit on either side of the tab depending on the style, so the left side
    // is tried when the right has none.
    QWidget* close = window_->Page_IE->TabRow()->tabButton(0, QTabBar::RightSide);
    if (!close) close = window_->Page_IE->TabRow()->tabButton(0, QTabBar::LeftSide);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(close)->text(QAccessible::Name),
              QStringLiteral("关闭标签页"));
}

TEST_F(AccessibilityTest, TabWalksTheToolbarInReadingOrderWithTheFocusSeen) {
    OpenTitled(site_.Url("/first"), QStringLiteral("First page"));
    // The window has to be active for key presses to move the focus.
    window_->activateWindow();
    Control<QPushButton>(*window_, "B_IEQJ")->setEnabled(true);  // a disabled button is passed over
    Control<QPushButton>(*window_, "B_IEBack")->setEnabled(true);
    Control<QPushButton>(*window_, "B_IEBack")->setFocus(Qt::TabFocusReason);
    QList<QWidget*> order;
    for (const char* name :
         {"B_IEBack", "B_IEQJ", "B_IESX", "B_IEPageHome", "E_Addr", "B_GoIE", "B_IEKbx",
          "B_Fenxiang", "B_UserCenter", "B_Meun", "B_Taofx", "B_360buy"}) {
        order << window_->findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(order.back(), nullptr) << name;
    }
    // Tab is pressed on whatever holds the focus, and each press must land on the next control in
    // the list or inside it. The address bar is a combo box whose line edit takes the focus, so a
    // descendant also counts.
    for (int i = 1; i < order.size(); ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, Qt::Key_Tab);
        QWidget* expected = order[i];
        QWidget* now = QApplication::focusWidget();
        EXPECT_TRUE(now == expected || (now && expected->isAncestorOf(now)))
            << "after " << order[i - 1]->objectName().toStdString() << " came "
            << (now ? now->objectName().toStdString() : "nothing");
    }

    // The focused button looks other than the same button without the focus.
    QPushButton* home = Control<QPushButton>(*window_, "B_IEPageHome");
    // The address bar takes the focus first so that the first grab shows the home button without
    // it; the two images must then differ.
    window_->E_Addr->lineEdit()->setFocus();
    const QImage plain = home->grab().toImage();
    home->setFocus(Qt::TabFocusReason);
    const QImage focused = home->grab().toImage();
    EXPECT_NE(plain, focused) << "the focus does not show";

    // Space on the focused menu button opens its menu under it, not at the pointer.
    window_->B_Meun->setFocus(Qt::TabFocusReason);
    // Space opens the menu from the keyboard, leaving the pointer where it was.
    QTest::keyClick(window_->B_Meun, Qt::Key_Space);
    ASSERT_TRUE(WaitFor([&] { return window_->Pop_Main->isVisible(); }));
    // The screen may push the menu sideways; its top stays at the button's foot.
    const QPoint under = window_->B_Meun->mapToGlobal(QPoint(0, window_->B_Meun->height()));
    EXPECT_EQ(window_->Pop_Main->y(), under.y());
    window_->Pop_Main->close();
}

}  // namespace
