#pragma once

#include <cstdint>
#include <string>

namespace kelbo::renova {

// What the progress display shows for one report of the download: whole KB
// (rounded down), one bar step per 100 KB, and "350KB /2048KB".
struct ProgressFigures {
    int barMaximum = 0;
    int barPosition = 0;
    std::string label;
};

ProgressFigures ComputeProgress(uint64_t received, uint64_t expected);

}  // namespace kelbo::renova
