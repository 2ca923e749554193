#pragma once

#include <chrono>
#include <cstddef>

namespace kelbo::shell {

// Tabs of the last run come back in slices from the event loop, so that the
// window answers the user between them: a slice takes tabs while the next
// one, judged by the mean so far, and the layout that closes the slice
// still fit the budget.
class RestoreSlices {
  public:
    using Duration = std::chrono::nanoseconds;
    // Under a frame (16 ms), with room for the event that follows.
    static constexpr Duration kBudget = std::chrono::milliseconds(12);

    // Whether another tab goes into the slice after `spent` in it so far; the
    // first one of a slice always does.
    bool RoomForAnother(Duration spent, size_t tabsInSlice) const;
    void TabTook(Duration took);
    void LayoutTook(Duration took);
    // A slice's whole time, from its start to its layout done.
    void SliceTook(Duration took);

    size_t Slices() const { return slices_; }
    Duration Total() const { return total_; }
    Duration Longest() const { return longest_; }

  private:
    Duration tabsTook_{};
    size_t tabs_ = 0;
    Duration lastLayout_{};
    Duration total_{};
    Duration longest_{};
    size_t slices_ = 0;
};

}  // namespace kelbo::shell
