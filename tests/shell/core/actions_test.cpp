/*
 * An ActionRegistry refuses an action whose id or any of whose keys is already registered, and
 * throws std::logic_error. The toolbar actions are registered first, so their ids and keys clash
 * with the test's.
 */
#include "browser/shell/core/logic/actions.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "browser/shell/toolbar/logic/toolbar_actions.h"

using namespace kelbo::shell;

TEST(ActionRegistry, AnIdOrKeyRegisteredTwiceIsRefused) {
    ActionRegistry actions;
    RegisterToolbarActions(actions);
    Action reload;
    reload.id = "K_Reload";
    reload.keys = {"Ctrl+Shift+R", "F5"};  // F5 reloads already
    EXPECT_THROW(actions.Add(reload), std::logic_error);
    Action again;
    // "B_IESX" is one of the toolbar actions registered above.
    again.id = "B_IESX";
    EXPECT_THROW(actions.Add(again), std::logic_error);
    // The refused Add left nothing behind, so the same id goes in once its keys are free.
    reload.keys = {"Ctrl+Shift+R"};
    actions.Add(reload);
    EXPECT_NE(actions.Find("K_Reload"), nullptr);
}
