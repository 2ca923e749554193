#include "browser/shell/window/logic/form_layout.h"

#include <algorithm>
#include <span>

namespace kelbo::shell {

namespace {

// A control of a row laid out from the right edge: its design bounds and its
// gap to the control before (the one-pixel overlaps belong to the artwork).
struct Chained {
    Bounds FormLayout::*place;
    Bounds design;
    int gap;
};

// Right of the address bar, and the second row's sites that follow the right edge.
constexpr Chained kFirstRow[] = {
    {&FormLayout::B_GoIE, design::B_GoIE, -1},
    {&FormLayout::B_IEKbx, design::B_IEKbx, -1},
    {&FormLayout::B_Fenxiang, design::B_Fenxiang, 0},
    {&FormLayout::B_UserCenter, design::B_UserCenter, 7},
    {&FormLayout::B_Meun, design::B_Meun, 3},
};
constexpr Chained kSitesRow[] = {
    {&FormLayout::B_Kaidi, design::B_Kaidi, 0}, {&FormLayout::B_dyp, design::B_dyp, 3},
    {&FormLayout::B_Sjcz, design::B_Sjcz, 3},   {&FormLayout::B_djd, design::B_djd, 3},
    {&FormLayout::b_djp, design::b_djp, 3},
};

constexpr int RowWidth(std::span<const Chained> row) {
    int width = 0;
    for (const Chained& item : row) width += item.gap + item.design.width;
    return width;
}

// Puts the row's controls one after the other from `left` (where the first
// one's gap is counted from).
void LayRow(FormLayout& layout, std::span<const Chained> row, int left) {
    for (const Chained& item : row) {
        Bounds bounds = item.design;
        bounds.left = left + item.gap;
        layout.*item.place = bounds;
        left = bounds.Right();
    }
}

constexpr int kSitesGap = 3;

}  // namespace

int MinimumClientWidth() {
    namespace d = design;
    const int firstRow = d::E_AddrLaidOut.left + d::E_Addr.width + RowWidth(kFirstRow) +
                         d::kToolbarRightMargin;
    const int sitesRow =
        d::B_Tangou.Right() + kSitesGap + RowWidth(kSitesRow) + d::kShortcutRowRightMargin;
    return std::max(firstRow, sitesRow);
}

FormLayout ComputeFormLayout(int clientWidth, int clientHeight) {
    namespace d = design;
    FormLayout l;
    l.Img_top = {0, 0, clientWidth, 60};
    l.Page_IE = {0, 60, clientWidth, clientHeight - 85};
    l.E_Addr = d::E_AddrLaidOut;
    l.E_Addr.width =
        clientWidth - d::kToolbarRightMargin - RowWidth(kFirstRow) - d::E_AddrLaidOut.left;
    LayRow(l, kFirstRow, l.E_Addr.Right());
    l.L_State = d::L_State;
    l.L_State.left = 2;
    l.L_State.top = clientHeight - 20;
    LayRow(l, kSitesRow, clientWidth - d::kShortcutRowRightMargin - RowWidth(kSitesRow));
    l.B_AddTabTop = l.Page_IE.top;
    return l;
}

}  // namespace kelbo::shell
