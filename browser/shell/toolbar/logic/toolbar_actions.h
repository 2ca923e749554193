#pragma once

#include "browser/shell/core/logic/actions.h"

namespace kelbo::shell {

// The toolbar's and the menus' own actions: navigation, the shortcut sites,
// sharing, help.
void RegisterToolbarActions(ActionRegistry& actions);

}  // namespace kelbo::shell
