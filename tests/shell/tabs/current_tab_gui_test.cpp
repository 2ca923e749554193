// Whatever the user does to the tabs, the session's current tab is the one
// the tab row marks and the only sheet in sight.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTabBar>
#include <QTest>
#include <random>
#include <sstream>
#include <string>

#include "browser/shell/tabs/page_control.h"
#include "tests/support/window_fixture.h"

namespace {

using kelbo::shell::TPageControl;

class CurrentTabTest : public kelbo::test::WindowTest {
  protected:
    CurrentTabTest() {
        ShowWindow();
        // Its shortcuts need the window active.
        window_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }
    TPageControl* Tabs() const { return window_->Page_IE; }
    QTabBar* Row() const { return Tabs()->TabRow(); }
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr ? focus : window_.get(), key, modifiers);
    }
    // A close button on the tab at `index`, when the row gives it one.
    QWidget* CloseButton(int index) const {
        for (const auto side : {QTabBar::LeftSide, QTabBar::RightSide}) {
            if (QWidget* button = Row()->tabButton(index, side)) return button;
        }
        return nullptr;
    }
};

TEST_F(CurrentTabTest, TheRowAndThePagesFollowTheSessionThroughAnyRunOfTabOperations) {
    constexpr int kMaxTabs = 7;
    std::mt19937 random(20261214);  // fixed: a failure is the same on every run
    std::ostringstream done;        // what led to a failure
    const auto pick = [&random](int count) {
        return std::uniform_int_distribution<int>(0, count - 1)(random);
    };
    for (int step = 0; step < 160; ++step) {
        const int count = Tabs()->PageCount();
        // Opening only with no tab left, closing with many.
        const int operation = count == 0 ? 0 : count >= kMaxTabs ? 9 + pick(3) : pick(13);
        switch (operation) {
            case 0:  // the add button: a new tab in front
                done << " add";
                window_->B_AddTab->click();
                break;
            case 1: {  // a tab under the mouse is clicked
                const int index = pick(count);
                done << " click" << index;
                QTest::mouseClick(Row(), Qt::LeftButton, {}, Row()->tabRect(index).center());
                break;
            }
            case 2:  // Ctrl+Tab, Ctrl+Shift+Tab
                done << " ctrl+tab";
                Press(Qt::Key_Tab, Qt::ControlModifier);
                break;
            case 3:
                done << " ctrl+shift+tab";
                Press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
                break;
            case 4: {  // Ctrl+PgUp, Ctrl+PgDn
                const bool up = pick(2) == 0;
                done << (up ? " ctrl+pgup" : " ctrl+pgdn");
                Press(up ? Qt::Key_PageUp : Qt::Key_PageDown, Qt::ControlModifier);
                break;
            }
            case 5: {  // Ctrl+1..9
                const int number = 1 + pick(9);
                done << " ctrl+" << number;
                Press(static_cast<Qt::Key>(Qt::Key_0 + number), Qt::ControlModifier);
                break;
            }
            case 6: {  // dragged to another place
                const int from = pick(count);
                const int to = pick(count);
                done << " move" << from << ">" << to;
                Tabs()->MovePage(from, to);
                break;
            }
            case 7: {  // a page opens a tab behind, right after itself
                const int opener = Tabs()->Page(pick(count))->Tag();
                done << " behind" << opener;
                window_->OpenTabFromPage("about:blank", opener, true);
                break;
            }
            case 8:  // the last run's tab brought back behind
                done << " restored";
                ASSERT_NE(window_->OpenTabBehind("http://www.kelbo.com/", "Kept"), nullptr);
                window_->LayOutTabRow();
                break;
            case 9: {  // the middle button on a tab, current or not
                const int index = pick(count);
                done << " middle" << index;
                QTest::mouseClick(Row(), Qt::MiddleButton, {}, Row()->tabRect(index).center());
                break;
            }
            case 10: {  // a tab's close button; a full row has it on the current tab only
                const int index = pick(count);
                QWidget* close = CloseButton(index);
                done << " close" << index << (close != nullptr ? "" : "(none)");
                if (close != nullptr) QTest::mouseClick(close, Qt::LeftButton);
                break;
            }
            case 11:  // Ctrl+W
                done << " ctrl+w";
                Press(Qt::Key_W, Qt::ControlModifier);
                break;
            default:  // a page opens a tab in front
                done << " front";
                window_->OpenTabFromPage("about:blank", Tabs()->Page(pick(count))->Tag(), false);
                break;
        }
        SCOPED_TRACE("after" + done.str());
        const kelbo::shell::TTabSheet* current = Active();  // checks the row and the pages
        EXPECT_EQ(current != nullptr, Tabs()->PageCount() > 0);
        EXPECT_EQ(window_->Session().CurrentTab().has_value(), current != nullptr);
        if (current != nullptr) {
            EXPECT_EQ(window_->CurrentWB(), current->Browser());
        }
        if (HasFailure()) return;
    }
}

}  // namespace
