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

// How many entries the history view lists at once (newest first); a search
// finds older ones.
inline constexpr size_t kHistoryViewRows = 2000;

}  // namespace kelbo::shell
