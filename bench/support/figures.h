/*
 * Summary figures for benchmark output: a median over a sorted copy, a maximum and nanoseconds to
 * milliseconds; an empty list gives 0 for both.
 */
#pragma once

#include <QtGlobal>
#include <algorithm>
#include <vector>

// What the benchmarks print: medians and maxima in milliseconds.
namespace kelbo::bench {

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // An even count averages the two middle values: 1, 3, 5, 9 gives (3 + 5) / 2 = 4, while 1, 3,
    // 5 gives 3.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline double Max(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

inline double Ms(qint64 nanoseconds) { return static_cast<double>(nanoseconds) / 1e6; }

}  // namespace kelbo::bench
