#include "updater/progress_figures.h"

namespace kelbo::renova {

ProgressFigures ComputeProgress(uint64_t received, uint64_t expected) {
    uint64_t receivedKb = received / 1024;
    uint64_t expectedKb = expected / 1024;
    return {static_cast<int>(expectedKb / 100), static_cast<int>(receivedKb / 100),
            std::to_string(receivedKb) + "KB /" + std::to_string(expectedKb) + "KB"};
}

}  // namespace kelbo::renova
