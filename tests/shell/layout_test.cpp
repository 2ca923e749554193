/*
 * Checks the window's geometry and the tab row: control bounds at the design size, how rows track
 * the right edge, the minimum width, tab widths and close buttons, the tab sheet area, and which
 * tab becomes active after a close. ComputeFormLayout and ComputeTabWidth are pure functions of
 * the client size and tab count, and they are compared against the design constants and literal
 * pixel values.
 */
#include <gtest/gtest.h>

#include "browser/shell/tabs/logic/tab_layout.h"
#include "browser/shell/window/logic/form_layout.h"

using namespace kelbo::shell;

TEST(FormLayout, DesignWidth964) {
    const FormLayout l = ComputeFormLayout(964, 576);
    EXPECT_EQ(l.Img_top, (Bounds{0, 0, 964, 60}));
    EXPECT_EQ(l.Page_IE, (Bounds{0, 60, 964, 491}));
    EXPECT_EQ(l.E_Addr, (Bounds{155, 4, 519, 27}));
    EXPECT_EQ(l.B_GoIE.left, 673);
    EXPECT_EQ(l.B_IEKbx.left, 701);
    EXPECT_EQ(l.B_Fenxiang.left, 766);
    EXPECT_EQ(l.B_UserCenter.left, 841);
    EXPECT_EQ(l.B_Meun, (Bounds{913, 4, 46, 27}));
    EXPECT_EQ(l.B_Meun.Right(), 959);
    EXPECT_EQ(l.B_Kaidi, (Bounds{604, 35, 74, 22}));
    EXPECT_EQ(l.b_djp.Right(), 962);
    EXPECT_EQ(l.L_State.left, 2);
    EXPECT_EQ(l.L_State.top, 556);
    EXPECT_EQ(l.B_AddTabTop, 60);
}

TEST(FormLayout, RowsFollowTheRightEdge) {
    for (int width : {640, 964, 1280, 1920}) {
        const FormLayout l = ComputeFormLayout(width, 700);
        // The address bar absorbs all the extra width: 964 − 445 gives the design 519.
        EXPECT_EQ(l.E_Addr.width, width - 445) << width;
        EXPECT_EQ(l.B_Meun.Right(), width - 5) << width;
        EXPECT_EQ(l.b_djp.Right(), width - 2) << width;
        EXPECT_EQ(l.B_dyp.left, l.B_Kaidi.Right() + 3) << width;
        EXPECT_EQ(l.B_djd.left, l.B_Sjcz.Right() + 3) << width;
        EXPECT_EQ(l.Page_IE.height, 615) << width;
    }
}

// The narrowest window: the address bar as wide as designed, the two groups
// of sites apart by the row's gap; one pixel less and they would touch.
TEST(FormLayout, TheMinimumWidthKeepsEveryControlClearOfTheNext) {
    const int narrowest = MinimumClientWidth();
    EXPECT_EQ(narrowest, 767);
    const FormLayout l = ComputeFormLayout(narrowest, kMinimumClientHeight);
    EXPECT_GE(l.E_Addr.width, design::E_Addr.width);
    EXPECT_GT(l.E_Addr.left, design::B_IEPageHome.Right());
    EXPECT_EQ(l.B_Kaidi.left, design::B_Tangou.Right() + 3);
    EXPECT_GT(l.Page_IE.height, 100);
    EXPECT_LT(ComputeFormLayout(narrowest - 1, kMinimumClientHeight).B_Kaidi.left,
              design::B_Tangou.Right() + 3);
}

TEST(TabWidth, TableAt964) {
    struct Case {
        int tabs, width, addLeft;
    };
    // Every row satisfies addTabLeft = 3 + tabs × tabWidth, for example 3 + 5 × 185 = 928. Width
    // is capped at 200 for one or two tabs.
    for (const Case c : {Case{1, 200, 203}, Case{2, 200, 403}, Case{5, 185, 928}, Case{10, 92, 923},
                         Case{40, 22, 883}}) {
        const TabRowLayout row = ComputeTabWidth(964, c.tabs);
        EXPECT_EQ(row.tabWidth, c.width) << c.tabs << " tabs";
        EXPECT_EQ(row.addTabLeft, c.addLeft) << c.tabs << " tabs";
    }
}

TEST(TabWidth, NoTabLeftNeverDividesByZero) {
    // Zero tabs place the add button at the row's 3-pixel margin.
    const TabRowLayout row = ComputeTabWidth(964, 0);
    EXPECT_EQ(row.addTabLeft, 3);
}

TEST(TabWidth, CloseButtonsOnEveryTabOnlyWhileTheyFit) {
    // At 964: up to 19 tabs each have theirs, past that only the active one.
    EXPECT_TRUE(EveryTabHasCloseButton(ComputeTabWidth(964, 1).tabWidth));
    // At 964, nineteen tabs still leave a width that fits a close button, and twenty do not.
    EXPECT_TRUE(EveryTabHasCloseButton(ComputeTabWidth(964, 19).tabWidth));
    EXPECT_FALSE(EveryTabHasCloseButton(ComputeTabWidth(964, 20).tabWidth));
    EXPECT_FALSE(EveryTabHasCloseButton(ComputeTabWidth(964, 500).tabWidth));
}

TEST(TabSheets, FillThePageBelowTheTabRow) {
    EXPECT_EQ(TabSheetBounds(964, 491), (Bounds{0, 31, 964, 459}));
}

TEST(CloseTab, RightNeighbourElseLeft) {
    // The second argument reads as the number of tabs left. The result is the closed index clamped
    // to the last remaining one, or −1 when none remain.
    EXPECT_EQ(NeighbourAfterClose(1, 2), 1);  // middle of three: the old right one
    EXPECT_EQ(NeighbourAfterClose(2, 2), 1);  // rightmost: its left neighbour
    EXPECT_EQ(NeighbourAfterClose(0, 2), 0);
    EXPECT_EQ(NeighbourAfterClose(0, 0), -1);
}
