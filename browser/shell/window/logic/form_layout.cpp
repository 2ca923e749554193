#include "browser/shell/window/logic/form_layout.h"

#include <algorithm>

namespace kelbo::shell {

namespace {

// A row's controls that follow the right edge, in their order, and where the
// part that stays put ends.
struct Row {
    std::vector<PlacedControl> fixed;
    std::vector<PlacedControl> following;
    std::vector<int> gaps;  // each following control's gap to the one before
    int fixedRight = 0;
    int rightMargin = 0;
};

// The following controls' width from the first one's left to the last one's right.
int FollowingWidth(const Row& row) {
    int width = 0;
    for (size_t i = 0; i < row.following.size(); ++i) {
        width += row.following[i].bounds.width + (i > 0 ? row.gaps[i] : 0);
    }
    return width;
}

// The first row: the buttons left of the address bar, the bar, its go button
// (one pixel over the bar, as the artwork wants) and the buttons that follow.
// The second: the shortcut sites.
std::pair<Row, Row> Rows(const ActionRegistry& actions) {
    namespace d = design;
    Row first;
    first.rightMargin = d::kToolbarRightMargin;
    first.fixedRight = d::E_AddrLaidOut.left + d::E_Addr.width;
    first.following.push_back({"B_GoIE", d::B_GoIE});
    first.gaps.push_back(-1);
    Row sites;
    sites.rightMargin = d::kShortcutRowRightMargin;
    for (const Action& action : actions.All()) {
        if (action.place != Place::Toolbar && action.place != Place::ShortcutRow) continue;
        Row& row = action.place == Place::Toolbar ? first : sites;
        if (action.rightEdgeGap) {
            row.following.push_back({action.id, action.bounds});
            row.gaps.push_back(*action.rightEdgeGap);
        } else {
            row.fixed.push_back({action.id, action.bounds});
            if (action.place == Place::ShortcutRow) {
                row.fixedRight = std::max(row.fixedRight, action.bounds.Right());
            }
        }
    }
    return {std::move(first), std::move(sites)};
}

// Puts the row's following controls one after the other so that the last one
// keeps the row's margin to the right edge; returns the first one's left.
int LayFollowing(Row& row, int clientWidth) {
    const int start = clientWidth - row.rightMargin - FollowingWidth(row);
    int left = start;
    for (size_t i = 0; i < row.following.size(); ++i) {
        Bounds& bounds = row.following[i].bounds;
        bounds.left = left + (i > 0 ? row.gaps[i] : 0);
        left = bounds.Right();
    }
    return start;
}

void AppendInReadingOrder(std::vector<PlacedControl>& to, Row& row) {
    std::vector<PlacedControl> all = std::move(row.fixed);
    all.insert(all.end(), row.following.begin(), row.following.end());
    std::stable_sort(all.begin(), all.end(), [](const PlacedControl& a, const PlacedControl& b) {
        return a.bounds.left < b.bounds.left;
    });
    to.insert(to.end(), all.begin(), all.end());
}

// The narrowest client for the row: what stays put, the gap to the first
// following control, the following ones and the margin.
int MinimumRowWidth(const Row& row) {
    if (row.following.empty()) return row.fixedRight;
    return row.fixedRight + row.gaps.front() + FollowingWidth(row) + row.rightMargin;
}

}  // namespace

Bounds FormLayout::At(std::string_view id) const {
    for (const PlacedControl& control : toolbar) {
        if (control.id == id) return control.bounds;
    }
    return {};
}

int MinimumClientWidth(const ActionRegistry& actions) {
    const auto [first, sites] = Rows(actions);
    return std::max(MinimumRowWidth(first), MinimumRowWidth(sites));
}

FormLayout ComputeFormLayout(int clientWidth, int clientHeight, const ActionRegistry& actions) {
    namespace d = design;
    FormLayout l;
    l.Img_top = {0, 0, clientWidth, 60};
    l.Page_IE = {0, 60, clientWidth, clientHeight - 85};
    auto [first, sites] = Rows(actions);
    // The address bar takes what the first row leaves.
    l.E_Addr = d::E_AddrLaidOut;
    l.E_Addr.width = LayFollowing(first, clientWidth) - first.gaps.front() - l.E_Addr.left;
    first.fixed.push_back({"E_Addr", l.E_Addr});
    LayFollowing(sites, clientWidth);
    AppendInReadingOrder(l.toolbar, first);
    AppendInReadingOrder(l.toolbar, sites);
    l.L_State = d::L_State;
    l.L_State.left = 2;
    l.L_State.top = clientHeight - 20;
    l.B_AddTabTop = l.Page_IE.top;
    return l;
}

}  // namespace kelbo::shell
