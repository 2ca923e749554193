/*
 * Gives the tab row's measures for the page control's width and tab count, and which tab becomes
 * active after one closes.
 */
#include "browser/shell/tabs/logic/tab_layout.h"

#include <algorithm>

namespace kelbo::shell {

TabRowLayout ComputeTabWidth(int pageWidth, int tabCount) {
    if (tabCount <= 0) return {kMaxTabWidth, 3};
    // Width 831 with 4 tabs: (800) / 4 - 1 = 199, under the cap, and the add button stands at 4 *
    // 199 + 3 = 799.
    const int width = std::min((pageWidth - 31) / tabCount - 1, kMaxTabWidth);
    return {width, tabCount * width + 3};
}

bool EveryTabHasCloseButton(int tabWidth) { return tabWidth >= kMinTabWidthForCloseButton; }

Bounds TabSheetBounds(int pageWidth, int pageHeight) { return {0, 31, pageWidth, pageHeight - 32}; }

int NeighbourAfterClose(int closedIndex, int remaining) {
    if (remaining <= 0) return -1;
    // Closing index 3 of 4 leaves 3, so the left neighbour at 2 takes over.
    return std::min(closedIndex, remaining - 1);
}

}  // namespace kelbo::shell
