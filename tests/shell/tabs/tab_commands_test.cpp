/*
 * Tests two pure helpers. PlaceForOpenedTab picks the index for a tab a page opens, from the
 * opener's index, its tag and the opener tag recorded for each tab (none for the user's own).
 * TabsClosedBy lists the indices a tab-menu command closes.
 */
#include "browser/shell/tabs/logic/tab_commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace kelbo::shell;

TEST(TabCommands, AnOpenedTabGoesAfterItsOpenerBehindThoseItOpenedBefore) {
    using Openers = std::vector<std::optional<int32_t>>;
    struct Case {
        int openerIndex;
        int32_t openerTag;
        Openers openers;
        int place;
    };
    // Worked: an opener at 0 with tag 7 and openers {none, 7, 7, none} passes indices 1 and 2,
    // which it opened, and lands at 3, before the user's tab. When its own tabs run to the end,
    // the place is the count: 5.
    const Case cases[] = {
        {0, 7, {std::nullopt}, 1},                                    // the only tab
        {0, 7, {std::nullopt, std::nullopt}, 1},                      // before a tab of the user's
        {0, 7, {std::nullopt, 7, 7, std::nullopt}, 3},                // behind the two it opened
        {1, 7, {std::nullopt, std::nullopt, 5, 7}, 2},                // another opener's tab next
        {2, 7, {std::nullopt, std::nullopt, std::nullopt, 7, 7}, 5},  // at the end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlaceForOpenedTab(c.openerIndex, c.openerTag, c.openers), c.place)
            << c.openerIndex;
    }
}

TEST(TabCommands, TheMenuClosesFromTheRight) {
    using Indices = std::vector<int>;
    // Indices come highest first, so closing one never shifts those still to close. An index at or
    // past the count, or a command that closes nothing, gives an empty list.
    EXPECT_EQ(TabsClosedBy(TabCommand::Close, 1, 4), (Indices{1}));
    EXPECT_EQ(TabsClosedBy(TabCommand::CloseOthers, 1, 4), (Indices{3, 2, 0}));
    EXPECT_EQ(TabsClosedBy(TabCommand::CloseRight, 1, 4), (Indices{3, 2}));
    EXPECT_EQ(TabsClosedBy(TabCommand::CloseRight, 3, 4), (Indices{}));
    EXPECT_EQ(TabsClosedBy(TabCommand::Reload, 1, 4), (Indices{}));
    EXPECT_EQ(TabsClosedBy(TabCommand::Close, 4, 4), (Indices{}));  // no such tab
}
