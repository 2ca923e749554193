/*
 * Maps a clear button to the earliest last-visit time that is removed, and picks the name a
 * history row shows for a page.
 */
#include "browser/shell/history/logic/history_rules.h"

namespace kelbo::shell {

std::optional<std::chrono::system_clock::time_point> ClearedFrom(
    ClearRange range, std::chrono::system_clock::time_point now) {
    switch (range) {
        case ClearRange::LastHour:
            return now - std::chrono::hours(1);
        case ClearRange::LastDay:
            return now - std::chrono::hours(24);
        case ClearRange::Everything:
            break;
    }
    // Everything reaches here, so there is no lower bound and every entry goes.
    return std::nullopt;
}

std::string HistoryRowTitle(const store::HistoryEntry& entry) {
    return entry.title.empty() ? entry.url : entry.title;
}

}  // namespace kelbo::shell
