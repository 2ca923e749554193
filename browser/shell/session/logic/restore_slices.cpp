#include "browser/shell/session/logic/restore_slices.h"

#include <algorithm>
#include <cstdint>

namespace kelbo::shell {

bool RestoreSlices::RoomForAnother(Duration spent, size_t tabsInSlice) const {
    // The mean, not the slowest: one tab held up by the machine once would
    // shrink every slice after it.
    const Duration nextTab = tabs_ == 0 ? Duration{} : tabsTook_ / static_cast<int64_t>(tabs_);
    return tabsInSlice == 0 || spent + nextTab + lastLayout_ <= kBudget;
}

void RestoreSlices::TabTook(Duration took) {
    tabsTook_ += took;
    ++tabs_;
}

// The row grows with every slice, so the latest layout says most of the next.
void RestoreSlices::LayoutTook(Duration took) { lastLayout_ = took; }

void RestoreSlices::SliceTook(Duration took) {
    ++slices_;
    total_ += took;
    longest_ = std::max(longest_, took);
}

}  // namespace kelbo::shell
