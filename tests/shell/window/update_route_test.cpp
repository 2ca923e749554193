/*
 * Checks RouteUpdate across both inputs: nothing due is UpToDate either way, and a due update
 * hands off only when the folder is writable, otherwise SystemPackages.
 */
#include "browser/shell/window/logic/update_route.h"

#include <gtest/gtest.h>

namespace kelbo::shell {
namespace {

TEST(UpdateRoute, OnlyAWritableFolderHandsOff) {
    struct Case {
        bool due;
        bool writable;
        UpdateRoute route;
    };
    const Case cases[] = {
        {false, true, UpdateRoute::UpToDate},
        {false, false, UpdateRoute::UpToDate},
        {true, true, UpdateRoute::HandOff},
        {true, false, UpdateRoute::SystemPackages},
    };
    for (const Case& c : cases) {
        // The two bools stream as 0 or 1, naming the failing case.
        EXPECT_EQ(RouteUpdate(c.due, c.writable), c.route) << c.due << c.writable;
    }
}

}  // namespace
}  // namespace kelbo::shell
