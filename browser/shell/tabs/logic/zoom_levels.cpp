/*
 * Steps page zoom through a fixed ladder of factors and keeps a per-host factor map that is read
 * from and written to "host=factor" lines. Every path into the map goes through Set, which rounds
 * to hundredths, drops hosts at the default and ignores factors outside the ladder's ends, so
 * Parse and Serialize round-trip the same values. kTolerance keeps comparisons from tripping over
 * floating-point noise.
 */
#include "browser/shell/tabs/logic/zoom_levels.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace kelbo::shell {

namespace {

constexpr std::array<double, 17> kSteps = {0.25, 0.33, 0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                           1.25, 1.5,  1.75, 2.0,  2.5,  3.0, 4.0, 5.0};
constexpr double kTolerance = 0.001;
constexpr size_t kMaxHosts = 1000;

bool InRange(double factor) {
    // From 0.249 to 5.001, the ladder's ends with the tolerance.
    return factor >= kSteps.front() - kTolerance && factor <= kSteps.back() + kTolerance;
}

}  // namespace

double StepZoom(double current, int direction) {
    if (direction > 0) {
        for (double step : kSteps) {
            // The first step clearly above current: 1.0 or 1.05 both go up to 1.1; at 5.0 nothing
            // is above and 5.0 stays.
            if (step > current + kTolerance) return step;
        }
        return kSteps.back();
    }
    if (direction < 0) {
        for (auto it = kSteps.rbegin(); it != kSteps.rend(); ++it) {
            // Walks down from the top for the first step clearly below: 1.05 goes down to 1.0, and
            // 0.25 stays at 0.25.
            if (*it < current - kTolerance) return *it;
        }
        return kSteps.front();
    }
    return kDefaultZoom;
}

ZoomLevels ZoomLevels::Parse(std::string_view text) {
    ZoomLevels levels;
    // The cap counts hosts kept, so lines that are skipped, at the default or repeat a host do not
    // use it up.
    while (!text.empty() && levels.factors_.size() < kMaxHosts) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The last '=' splits host from factor; an empty host (equals at 0) or a line without one
        // is skipped.
        const size_t equals = line.rfind('=');
        if (equals == std::string_view::npos || equals == 0) continue;
        double factor = 0;
        const std::string_view number = line.substr(equals + 1);
        const auto [rest, error] =
            std::from_chars(number.data(), number.data() + number.size(), factor);
        // The whole text after '=' must be the number: "1.5x" is skipped, as is 9.0 for being out
        // of range.
        if (error != std::errc() || rest != number.data() + number.size() || !InRange(factor))
            continue;
        levels.Set(std::string(line.substr(0, equals)), factor);
    }
    return levels;
}

std::string ZoomLevels::Serialize() const {
    std::string text;
    for (const auto& [host, factor] : factors_) {
        char number[32];
        // Two decimals, matching the hundredths Set keeps.
        std::snprintf(number, sizeof number, "%.2f", factor);
        text += host + "=" + number + "\n";
    }
    return text;
}

double ZoomLevels::For(const std::string& host) const {
    auto found = factors_.find(host);
    return found == factors_.end() ? kDefaultZoom : found->second;
}

void ZoomLevels::Set(const std::string& host, double factor) {
    // A host holding '=' or a line break could not be read back from its line, so it is not kept.
    if (host.empty() || host.find_first_of("=\n\r") != std::string::npos) return;
    // Kept as it is stored, in hundredths: 1.004 is the default, not a factor
    // that would read back as the default.
    factor = std::round(factor * 100) / 100;
    // An existing entry is removed when the new factor is the default or outside the ladder; 1.256
    // rounds to 1.26 and is kept.
    if (std::abs(factor - kDefaultZoom) < kTolerance || !InRange(factor)) {
        factors_.erase(host);
    } else {
        factors_[host] = factor;
    }
}

}  // namespace kelbo::shell
