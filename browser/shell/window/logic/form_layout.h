#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "browser/shell/core/logic/actions.h"
#include "browser/shell/core/logic/design.h"

namespace kelbo::shell {

// A toolbar control by its object name, where the layout puts it.
struct PlacedControl {
    std::string id;
    Bounds bounds;
};

// Where FormResize puts the laid-out controls for a client size. The toolbar's
// controls come from the registered buttons: those that follow the right edge
// move with it, the others keep their design bounds; B_AddTab's left comes
// from the tab row.
struct FormLayout {
    Bounds Img_top;
    Bounds Page_IE;
    Bounds E_Addr;
    Bounds L_State;
    int B_AddTabTop = 0;
    // Every toolbar control (the address bar and its go button among them) in
    // reading order: the first row left to right, then the shortcut sites.
    std::vector<PlacedControl> toolbar;

    // The toolbar control `id`; empty bounds when there is none.
    Bounds At(std::string_view id) const;
};

FormLayout ComputeFormLayout(int clientWidth, int clientHeight, const ActionRegistry& actions);

// The narrowest client the layout keeps usable: the address bar no narrower
// than designed, and the shortcut sites that follow the right edge clear of
// those that stay at the left, with the row's own gap between them.
int MinimumClientWidth(const ActionRegistry& actions);
// Below the toolbar and the status line, room for the tab row and some page.
inline constexpr int kMinimumClientHeight = 240;

}  // namespace kelbo::shell
