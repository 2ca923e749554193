#include "updater/progress_figures.h"

#include <algorithm>

namespace kelbo::renova {

ProgressFigures ComputeProgress(uint64_t received, uint64_t expected) {
    uint64_t receivedKb = received / 1024;
    uint64_t expectedKb = expected / 1024;
    // A bar with maximum 0 is a busy animation: with no size to go by (none
    // sent, or under 100 KB) it stands still instead.
    const int steps = static_cast<int>(expectedKb / 100);
    const int barMaximum = std::max(1, steps);
    const int barPosition = steps == 0 ? 0 : std::min(steps, static_cast<int>(receivedKb / 100));
    return {barMaximum, barPosition,
            std::to_string(receivedKb) + "KB /" + std::to_string(expectedKb) + "KB"};
}

}  // namespace kelbo::renova
