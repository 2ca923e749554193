/*
 * Checks keyboard-driven helpers: action registration with its refusal of duplicates, number and
 * cycling keys for tabs, the closed-tab stack, zoom steps, and per-host zoom levels stored as
 * host=factor lines. The registry is filled by RegisterToolbarActions before the duplicate checks,
 * and ZoomLevels is checked by serializing and parsing back.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "browser/shell/core/logic/actions.h"
#include "browser/shell/tabs/logic/tab_switching.h"
#include "browser/shell/tabs/logic/zoom_levels.h"
#include "browser/shell/toolbar/logic/toolbar_actions.h"

using namespace kelbo::shell;

// Registering the toolbar actions first means F5 and B_IESX are already taken, so each Add throws
// std::logic_error. The later Add of K_Reload succeeds, so the failed attempt left its id
// unregistered.
TEST(Shortcuts, AnIdOrKeyRegisteredTwiceIsRefused) {
    ActionRegistry actions;
    RegisterToolbarActions(actions);
    Action reload;
    reload.id = "K_Reload";
    reload.keys = {"Ctrl+Shift+R", "F5"};  // F5 reloads already
    EXPECT_THROW(actions.Add(reload), std::logic_error);
    Action again;
    again.id = "B_IESX";
    EXPECT_THROW(actions.Add(again), std::logic_error);
    reload.keys = {"Ctrl+Shift+R"};
    actions.Add(reload);
    EXPECT_NE(actions.Find("K_Reload"), nullptr);
}

TEST(Shortcuts, NumbersPickTabsAndNineTheLast) {
    // Numbers are 1-based, and nine always picks the last tab. A number past the count, or no tabs
    // at all, gives nullopt.
    EXPECT_EQ(TabForNumber(1, 3), 0);
    EXPECT_EQ(TabForNumber(3, 3), 2);
    EXPECT_EQ(TabForNumber(4, 3), std::nullopt);
    EXPECT_EQ(TabForNumber(9, 3), 2);
    EXPECT_EQ(TabForNumber(9, 12), 11);
    EXPECT_EQ(TabForNumber(1, 0), std::nullopt);
    EXPECT_EQ(TabForNumber(9, 0), std::nullopt);
}

TEST(Shortcuts, TabCyclingWrapsAround) {
    // Moves wrap in both directions. With no tabs, the −1 current index gives nullopt.
    EXPECT_EQ(CycleTab(0, 1, 3), 1);
    EXPECT_EQ(CycleTab(2, 1, 3), 0);
    EXPECT_EQ(CycleTab(0, -1, 3), 2);
    EXPECT_EQ(CycleTab(0, 1, 1), 0);
    EXPECT_EQ(CycleTab(-1, 1, 0), std::nullopt);
}

TEST(Shortcuts, ClosedTabsReopenNewestFirstWithoutBlankOnes) {
    // Blank and empty addresses are never kept. Pops are newest first. After 100 pushes fewer than
    // 100 remain, yet the newest is still on top.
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

TEST(Zoom, StepsUpDownAndBack) {
    // Steps are 0.1 around 1.0. An off-step 1.05 moves to the next step, 1.1. Factors stop at 5.0
    // and 0.25, and a zero direction resets to 1.0.
    EXPECT_DOUBLE_EQ(StepZoom(1.0, 1), 1.1);
    EXPECT_DOUBLE_EQ(StepZoom(1.0, -1), 0.9);
    EXPECT_DOUBLE_EQ(StepZoom(1.05, 1), 1.1);  // off-step factors join the steps
    EXPECT_DOUBLE_EQ(StepZoom(5.0, 1), 5.0);
    EXPECT_DOUBLE_EQ(StepZoom(0.25, -1), 0.25);
    EXPECT_DOUBLE_EQ(StepZoom(2.5, 0), 1.0);
}

TEST(Zoom, LevelsPerHostSurviveTheirTextAndHostileLinesAreSkipped) {
    ZoomLevels levels;
    levels.Set("www.kelbo.com", 1.25);
    levels.Set("item.taobao.com", 0.8);
    levels.Set("other.com", 1.0);  // the default is not kept
    const ZoomLevels read = ZoomLevels::Parse(levels.Serialize());
    EXPECT_DOUBLE_EQ(read.For("www.kelbo.com"), 1.25);
    EXPECT_DOUBLE_EQ(read.For("item.taobao.com"), 0.8);
    EXPECT_DOUBLE_EQ(read.For("other.com"), 1.0);
    EXPECT_EQ(levels.Serialize().find("other.com"), std::string::npos);

    const ZoomLevels hostile = ZoomLevels::Parse(
        "a.com=99\nb.com=abc\n=1.5\nc.com=1.5x\nd.com=0.5\r\nno equals\ne.com=-2");
    EXPECT_EQ(hostile.Serialize(), "d.com=0.50\n");

    // Kept in the hundredths it is stored in, so what is written reads back.
    const ZoomLevels near = ZoomLevels::Parse("a.com=1.004\nb.com=1.337\n");
    // 1.004 rounds to 1.00, which is the default and so is not written. 1.337 becomes 1.34, which
    // then reads back unchanged.
    EXPECT_EQ(near.Serialize(), "b.com=1.34\n");
    EXPECT_EQ(ZoomLevels::Parse(near.Serialize()).Serialize(), near.Serialize());
}
