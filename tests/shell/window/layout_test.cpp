#include <gtest/gtest.h>

#include <vector>

#include "browser/shell/tabs/logic/tab_layout.h"
#include "browser/shell/toolbar/logic/toolbar_actions.h"
#include "browser/shell/window/logic/form_layout.h"

using namespace kelbo::shell;

namespace {

// The window's own buttons, as it registers them.
const ActionRegistry& Buttons() {
    static const ActionRegistry actions = [] {
        ActionRegistry made;
        RegisterToolbarActions(made);
        return made;
    }();
    return actions;
}
FormLayout Layout(int clientWidth, int clientHeight) {
    return ComputeFormLayout(clientWidth, clientHeight, Buttons());
}
int MinimumClientWidth() { return kelbo::shell::MinimumClientWidth(Buttons()); }

// The toolbar's two rows left to right as laid out: the address bar and the
// buttons after it; the shortcut sites that stay at the left (the last of
// them) and those that follow the right edge.
std::vector<Bounds> FirstRow(const FormLayout& l) {
    return {l.E_Addr,           l.At("B_GoIE"),       l.At("B_IEKbx"),
            l.At("B_Fenxiang"), l.At("B_UserCenter"), l.At("B_Meun")};
}
std::vector<Bounds> SitesRow(const FormLayout& l) {
    return {design::B_Tangou, l.At("B_Kaidi"), l.At("B_dyp"),
            l.At("B_Sjcz"),   l.At("B_djd"),   l.At("b_djp")};
}
// Those that follow the right edge.
std::vector<Bounds> RightEdge(const FormLayout& l) {
    std::vector<Bounds> row;
    for (const char* id : {"B_GoIE", "B_IEKbx", "B_Fenxiang", "B_UserCenter", "B_Meun", "B_Kaidi",
                           "B_dyp", "B_Sjcz", "B_djd", "b_djp"}) {
        row.push_back(l.At(id));
    }
    return row;
}

const int kWidths[] = {
    MinimumClientWidth(), MinimumClientWidth() + 1, design::kClientWidth, 1280, 1920, 3840};

}  // namespace

// Inside the window, in their order, never over the next one (the artwork's
// one-pixel overlap apart), the tab area as wide as the window above the
// status line.
TEST(FormLayout, EveryControlIsInsideTheWindowAndClearOfTheNext) {
    for (const int width : kWidths) {
        const FormLayout l = Layout(width, kMinimumClientHeight);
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
    const FormLayout base = Layout(MinimumClientWidth(), 600);
    for (const int width : kWidths) {
        const int wider = width - MinimumClientWidth();
        const FormLayout l = Layout(width, 700);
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

// Every button the window registers stands once in the toolbar at its design
// size, the rows in reading order clear of each other as above, and those
// registered to follow the right edge move with it: a button added later is
// laid out by the same rules without a word here.
TEST(FormLayout, EveryRegisteredButtonIsLaidOutByTheSameRules) {
    const FormLayout base = Layout(MinimumClientWidth(), kMinimumClientHeight);
    for (const int width : kWidths) {
        const FormLayout l = Layout(width, kMinimumClientHeight);
        size_t buttons = 0;
        for (const Action& action : Buttons().All()) {
            if (action.place != Place::Toolbar && action.place != Place::ShortcutRow) continue;
            ++buttons;
            const Bounds placed = l.At(action.id);
            EXPECT_EQ(placed.width, action.bounds.width) << width << " " << action.id;
            EXPECT_EQ(placed.top, action.bounds.top) << width << " " << action.id;
            const int moved = action.rightEdgeGap ? width - MinimumClientWidth() : 0;
            const int left = action.rightEdgeGap ? base.At(action.id).left : action.bounds.left;
            EXPECT_EQ(placed.left, left + moved) << width << " " << action.id;
        }
        // The address bar and its go button besides.
        EXPECT_EQ(l.toolbar.size(), buttons + 2) << width;
        for (size_t i = 0; i < l.toolbar.size(); ++i) {
            const PlacedControl& control = l.toolbar[i];
            EXPECT_GE(control.bounds.left, 0) << width << " " << control.id;
            EXPECT_LE(control.bounds.Right(), width) << width << " " << control.id;
            const bool rowStarts = i == 0 || (control.bounds.top >= design::B_Taofx.top &&
                                              l.toolbar[i - 1].bounds.top < design::B_Taofx.top);
            if (!rowStarts) {
                EXPECT_GE(control.bounds.left, l.toolbar[i - 1].bounds.Right() - 1)
                    << width << " " << control.id;
            }
        }
    }
}

// The narrowest window: the address bar as wide as designed, the two groups
// of sites apart by the row's gap; one pixel less and they would touch.
TEST(FormLayout, TheMinimumWidthKeepsEveryControlClearOfTheNext) {
    const int narrowest = MinimumClientWidth();
    const FormLayout l = Layout(narrowest, kMinimumClientHeight);
    EXPECT_GE(l.E_Addr.width, design::E_Addr.width);
    EXPECT_GT(l.E_Addr.left, design::B_IEPageHome.Right());
    EXPECT_EQ(l.At("B_Kaidi").left, design::B_Tangou.Right() + 3);
    EXPECT_GT(l.Page_IE.height, 100);
    EXPECT_LT(Layout(narrowest - 1, kMinimumClientHeight).At("B_Kaidi").left,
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
