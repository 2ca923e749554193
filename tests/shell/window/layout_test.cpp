#include <gtest/gtest.h>

#include <vector>

#include "browser/shell/tabs/logic/tab_layout.h"
#include "browser/shell/window/logic/form_layout.h"

using namespace kelbo::shell;

namespace {

// The toolbar's two rows left to right as laid out: the address bar and the
// buttons after it; the shortcut sites that stay at the left (the last of
// them) and those that follow the right edge.
std::vector<Bounds> FirstRow(const FormLayout& l) {
    return {l.E_Addr, l.B_GoIE, l.B_IEKbx, l.B_Fenxiang, l.B_UserCenter, l.B_Meun};
}
std::vector<Bounds> SitesRow(const FormLayout& l) {
    return {design::B_Tangou, l.B_Kaidi, l.B_dyp, l.B_Sjcz, l.B_djd, l.b_djp};
}
// Those that follow the right edge.
std::vector<Bounds> RightEdge(const FormLayout& l) {
    return {l.B_GoIE,  l.B_IEKbx, l.B_Fenxiang, l.B_UserCenter, l.B_Meun,
            l.B_Kaidi, l.B_dyp,   l.B_Sjcz,     l.B_djd,        l.b_djp};
}

const int kWidths[] = {
    MinimumClientWidth(), MinimumClientWidth() + 1, design::kClientWidth, 1280, 1920, 3840};

}  // namespace

// Inside the window, in their order, never over the next one (the artwork's
// one-pixel overlap apart), the tab area as wide as the window above the
// status line.
TEST(FormLayout, EveryControlIsInsideTheWindowAndClearOfTheNext) {
    for (const int width : kWidths) {
        const FormLayout l = ComputeFormLayout(width, kMinimumClientHeight);
        for (const std::vector<Bounds>& row : {FirstRow(l), SitesRow(l)}) {
            for (size_t i = 0; i < row.size(); ++i) {
                EXPECT_GE(row[i].left, 0) << width << " #" << i;
                EXPECT_LE(row[i].Right(), width) << width << " #" << i;
                EXPECT_GT(row[i].width, 0) << width << " #" << i;
                if (i > 0) {
                    EXPECT_GE(row[i].left, row[i - 1].Right() - 1) << width << " #" << i;
                }
            }
        }
        EXPECT_EQ(l.Img_top.width, width);
        EXPECT_EQ(l.Page_IE.left, 0);
        EXPECT_EQ(l.Page_IE.width, width);
        EXPECT_LE(l.Page_IE.top + l.Page_IE.height, l.L_State.top) << width;
        EXPECT_LE(l.L_State.top + l.L_State.height, kMinimumClientHeight) << width;
        EXPECT_EQ(l.B_AddTabTop, l.Page_IE.top);
    }
}

// A wider window moves the right-edge controls by as much and widens the
// address bar by as much; a taller one moves the status line down.
TEST(FormLayout, RightEdgeControlsFollowTheRightEdge) {
    const FormLayout base = ComputeFormLayout(MinimumClientWidth(), 600);
    for (const int width : kWidths) {
        const int wider = width - MinimumClientWidth();
        const FormLayout l = ComputeFormLayout(width, 700);
        const std::vector<Bounds> moved = RightEdge(l);
        const std::vector<Bounds> before = RightEdge(base);
        for (size_t i = 0; i < moved.size(); ++i) {
            EXPECT_EQ(moved[i].left, before[i].left + wider) << width << " #" << i;
            EXPECT_EQ(moved[i].top, before[i].top) << width << " #" << i;
            EXPECT_EQ(moved[i].width, before[i].width) << width << " #" << i;
        }
        EXPECT_EQ(l.E_Addr.left, base.E_Addr.left);
        EXPECT_EQ(l.E_Addr.width, base.E_Addr.width + wider);
        EXPECT_EQ(l.L_State.top, base.L_State.top + 100);
        EXPECT_EQ(l.Page_IE.height, base.Page_IE.height + 100);
    }
}

// The narrowest window: the address bar as wide as designed, the two groups
// of sites apart by the row's gap; one pixel less and they would touch.
TEST(FormLayout, TheMinimumWidthKeepsEveryControlClearOfTheNext) {
    const int narrowest = MinimumClientWidth();
    const FormLayout l = ComputeFormLayout(narrowest, kMinimumClientHeight);
    EXPECT_GE(l.E_Addr.width, design::E_Addr.width);
    EXPECT_GT(l.E_Addr.left, design::B_IEPageHome.Right());
    EXPECT_EQ(l.B_Kaidi.left, design::B_Tangou.Right() + 3);
    EXPECT_GT(l.Page_IE.height, 100);
    EXPECT_LT(ComputeFormLayout(narrowest - 1, kMinimumClientHeight).B_Kaidi.left,
              design::B_Tangou.Right() + 3);
}

// Tabs share the row evenly up to their widest, and the add button stands
// right after the last one, inside the row.
TEST(TabWidth, TabsShareTheRowAndTheAddButtonFollowsThem) {
    for (const int width : kWidths) {
        for (const int tabs : {1, 2, 5, 10, 40, 100}) {
            const TabRowLayout row = ComputeTabWidth(width, tabs);
            EXPECT_GT(row.tabWidth, 0) << width << " " << tabs;
            EXPECT_LE(row.tabWidth, kMaxTabWidth) << width << " " << tabs;
            EXPECT_EQ(row.addTabLeft, 3 + tabs * row.tabWidth) << width << " " << tabs;
            EXPECT_LE(row.addTabLeft + design::B_AddTab.width, width) << width << " " << tabs;
            if (row.tabWidth < kMaxTabWidth) {
                const int widerTabs = tabs * (row.tabWidth + 2) + 3 + design::B_AddTab.width;
                EXPECT_GT(widerTabs, width) << "tabs as wide as they fit: " << width << " " << tabs;
            }
        }
    }
}

TEST(TabWidth, NoTabLeftNeverDividesByZero) {
    const TabRowLayout row = ComputeTabWidth(964, 0);
    EXPECT_EQ(row.addTabLeft, 3);
}

TEST(TabWidth, CloseButtonsOnEveryTabOnlyWhileTheyFit) {
    // At 964: up to 19 tabs each have theirs, past that only the active one.
    EXPECT_TRUE(EveryTabHasCloseButton(ComputeTabWidth(964, 1).tabWidth));
    EXPECT_TRUE(EveryTabHasCloseButton(ComputeTabWidth(964, 19).tabWidth));
    EXPECT_FALSE(EveryTabHasCloseButton(ComputeTabWidth(964, 20).tabWidth));
    EXPECT_FALSE(EveryTabHasCloseButton(ComputeTabWidth(964, 500).tabWidth));
}

TEST(TabSheets, FillThePageBelowTheTabRow) {
    EXPECT_EQ(TabSheetBounds(964, 491), (Bounds{0, 31, 964, 459}));
}

TEST(CloseTab, RightNeighbourElseLeft) {
    EXPECT_EQ(NeighbourAfterClose(1, 2), 1);  // middle of three: the old right one
    EXPECT_EQ(NeighbourAfterClose(2, 2), 1);  // rightmost: its left neighbour
    EXPECT_EQ(NeighbourAfterClose(0, 2), 0);
    EXPECT_EQ(NeighbourAfterClose(0, 0), -1);
}
