#pragma once

#include "browser/shell/core/logic/design.h"

namespace kelbo::shell {

inline constexpr int kMaxTabWidth = 200;

struct TabRowLayout {
    int tabWidth = 0;    // width of every tab
    int addTabLeft = 0;  // B_AddTab, right after the last tab
};

// UpdateTabWidth's numbers for the page control's width and its tab count.
// With no tab left the row is empty and the add button stands at its start.
TabRowLayout ComputeTabWidth(int pageWidth, int tabCount);

// Whether every tab of this width has its close button; in a row too full
// for that only the active tab has one. A tab's button is laid out again with
// every tab added, so hundreds of tabs with buttons would cost the window
// their square at every one.
inline constexpr int kMinTabWidthForCloseButton = 48;
bool EveryTabHasCloseButton(int tabWidth);

// LayoutTabSheets: every sheet fills the page control below the tab row.
Bounds TabSheetBounds(int pageWidth, int pageHeight);

// The tab that becomes active after the tab at `closedIndex` was taken out of
// a row that now holds `remaining` tabs: its right neighbour, or the left one
// when it was the rightmost; -1 when none is left.
int NeighbourAfterClose(int closedIndex, int remaining);

}  // namespace kelbo::shell
