/*
 * Checks the timing rules that split session restore into slices. RestoreSlices learns a mean tab
 * cost from TabTook and the latest layout cost from LayoutTook. RoomForAnother then says whether a
 * slice with a given time spent and tab count may take one more tab. SliceTook only accumulates
 * the count, total and longest slice.
 */
#include "browser/shell/session/logic/restore_slices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace kelbo::shell;
using std::chrono::milliseconds;

TEST(RestoreSlices, ASliceTakesTabsWhileTheNextOneAndTheLayoutStillFit) {
    struct Case {
        const char* what;
        milliseconds meanTab;
        milliseconds layout;
        milliseconds spent;
        size_t tabsInSlice;
        bool room;
    };
    // Mean tab cost plus layout plus time spent decides each row. The passing rows sum to at most
    // 12 ms (9 + 1 + 2) and the failing ones to 13. A slice with no tabs yet always has room.
    const std::vector<Case> cases = {
        {"nothing known yet", milliseconds(0), milliseconds(0), milliseconds(0), 0, true},
        {"cheap tabs, time left", milliseconds(1), milliseconds(2), milliseconds(5), 20, true},
        {"exactly the budget", milliseconds(1), milliseconds(2), milliseconds(9), 20, true},
        {"the next tab would pass it", milliseconds(3), milliseconds(2), milliseconds(8), 20,
         false},
        {"the row's layout would pass it", milliseconds(1), milliseconds(6), milliseconds(6), 20,
         false},
        {"a first tab goes however slow", milliseconds(40), milliseconds(40), milliseconds(0), 0,
         true},
    };
    for (const Case& c : cases) {
        RestoreSlices slices;
        // Two tabs around the mean: one slow one does not decide alone.
        slices.TabTook(c.meanTab * 2);
        slices.TabTook(milliseconds(0));
        slices.LayoutTook(c.layout);
        EXPECT_EQ(slices.RoomForAnother(c.spent, c.tabsInSlice), c.room) << c.what;
    }
}

TEST(RestoreSlices, TheLatestLayoutCountsAndTheSlicesAddUp) {
    RestoreSlices slices;
    // Only the latest layout counts: 2 + 11 = 13 fails, while 2 + 1 = 3 fits once the layout
    // drops.
    slices.LayoutTook(milliseconds(11));
    EXPECT_FALSE(slices.RoomForAnother(milliseconds(2), 1));
    // A layout that got cheap (a narrower row) gives the room back.
    slices.LayoutTook(milliseconds(1));
    EXPECT_TRUE(slices.RoomForAnother(milliseconds(2), 1));

    for (const int ms : {10, 14, 3}) slices.SliceTook(milliseconds(ms));
    EXPECT_EQ(slices.Slices(), 3u);
    EXPECT_EQ(slices.Total(), milliseconds(27));
    EXPECT_EQ(slices.Longest(), milliseconds(14));
}
