#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Where tabs go and which go: tabs opened from pages, closing, the tab's menu.
namespace kelbo::shell {

// The place for a tab a page opens: right after its opener, behind the tabs
// that opener opened already (`openers`: the opener of each tab in the row,
// none for a tab the user opened).
int PlaceForOpenedTab(int openerIndex, int32_t openerTag,
                      const std::vector<std::optional<int32_t>>& openers);

// The commands of a tab's menu, in its order.
enum class TabCommand { Reload, Duplicate, Close, CloseOthers, CloseRight, ReopenClosed };

// The tabs a command closes, for the tab at `index` of `count`, from the
// right so that each index holds while the others go.
std::vector<int> TabsClosedBy(TabCommand command, int index, int count);

}  // namespace kelbo::shell
