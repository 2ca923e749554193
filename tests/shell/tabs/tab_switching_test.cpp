/*
 * Tests three tab-switching helpers: mapping Ctrl+number to a tab index, stepping through tabs
 * with wrap-around, and a bounded newest-first stack of closed tab addresses.
 */
#include "browser/shell/tabs/logic/tab_switching.h"

#include <gtest/gtest.h>

#include <string>

using namespace kelbo::shell;

TEST(TabSwitching, NumbersPickTabsAndNineTheLast) {
    // A number below 9 names the tab at number minus one, if there is one. 9 names the last tab
    // whatever the count, and no tabs give nothing.
    EXPECT_EQ(TabForNumber(1, 3), 0);
    EXPECT_EQ(TabForNumber(3, 3), 2);
    EXPECT_EQ(TabForNumber(4, 3), std::nullopt);
    EXPECT_EQ(TabForNumber(9, 3), 2);
    EXPECT_EQ(TabForNumber(9, 12), 11);
    EXPECT_EQ(TabForNumber(1, 0), std::nullopt);
    EXPECT_EQ(TabForNumber(9, 0), std::nullopt);
}

TEST(TabSwitching, TabCyclingWrapsAround) {
    EXPECT_EQ(CycleTab(0, 1, 3), 1);
    EXPECT_EQ(CycleTab(2, 1, 3), 0);
    EXPECT_EQ(CycleTab(0, -1, 3), 2);
    EXPECT_EQ(CycleTab(0, 1, 1), 0);
    // With no tabs the current index is -1 and there is nothing to step to.
    EXPECT_EQ(CycleTab(-1, 1, 0), std::nullopt);
}

TEST(TabSwitching, ClosedTabsReopenNewestFirstWithoutBlankOnes) {
    // about:blank and empty addresses are dropped on Push, so four pushes give only two pops.
    // After 100 pushes fewer than 100 are kept, and the newest is still on top.
    ClosedTabs closed;
    closed.Push("http://a/");
    closed.Push("about:blank");
    closed.Push("");
    closed.Push("http://b/");
    EXPECT_EQ(closed.Pop(), "http://b/");
    EXPECT_EQ(closed.Pop(), "http://a/");
    EXPECT_EQ(closed.Pop(), std::nullopt);
    for (int i = 0; i < 100; ++i) closed.Push("http://x/" + std::to_string(i));
    EXPECT_LT(closed.Size(), 100u);  // bounded
    EXPECT_EQ(closed.Pop(), "http://x/99");
}
