#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "browser/store/history.h"

namespace kelbo::shell {

// The history view's clear buttons.
enum class ClearRange { LastHour, LastDay, Everything };

// The earliest last visit that goes; none: every entry goes.
std::optional<std::chrono::system_clock::time_point> ClearedFrom(
    ClearRange range, std::chrono::system_clock::time_point now);

// What a row of the history view names a page by: its title, or its address
// when the page had none.
std::string HistoryRowTitle(const store::HistoryEntry& entry);

// The history view lists a page of rows at a time (newest first), the next
// when scrolled to the end; each step looks at a bounded number of entries,
// so a rare search text fills its page over several steps.
inline constexpr int kHistoryViewPageRows = 200;
inline constexpr size_t kHistoryViewStepEntries = 5'000;

}  // namespace kelbo::shell
