#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace kelbo::shell {

// At most one of a kind of event per tab and interval in the long run, so a
// page cannot make the window work (or the gateway answer) as fast as its
// script runs. A quiet tab may have `burst` events go through at once; the
// ones that follow wait, only the latest kept, and go when the tab's turn
// comes.
template <typename Payload>
class PerTabThrottle {
  public:
    using Clock = std::chrono::steady_clock;

    explicit PerTabThrottle(Clock::duration interval, int burst = 1)
        : interval_(interval), slack_(interval * (std::max(burst, 1) - 1)) {}

    // `payload` of tab `tabId` at `now`: back to be handled now, or kept
    // waiting in place of the tab's earlier waiting one.
    std::optional<Payload> Offer(int32_t tabId, Payload payload, Clock::time_point now) {
        Tab& tab = tabs_[tabId];
        if (!tab.waiting && Turn(tab) <= now) {
            Take(tab, now);
            return payload;
        }
        tab.waiting = std::move(payload);
        return std::nullopt;
    }

    // The waiting events whose tab's turn has come at `now`, by tab.
    std::vector<std::pair<int32_t, Payload>> TakeDue(Clock::time_point now) {
        std::vector<std::pair<int32_t, Payload>> due;
        for (auto& [tabId, tab] : tabs_) {
            if (!tab.waiting || Turn(tab) > now) continue;
            due.emplace_back(tabId, std::move(*tab.waiting));
            tab.waiting.reset();
            Take(tab, now);
        }
        return due;
    }

    // When the earliest waiting event becomes due; none while nothing waits.
    std::optional<Clock::time_point> NextDue() const {
        std::optional<Clock::time_point> next;
        for (const auto& [tabId, tab] : tabs_) {
            if (tab.waiting && (!next || Turn(tab) < *next)) next = Turn(tab);
        }
        return next;
    }

    // The tab has gone: what it had waiting is dropped.
    void Forget(int32_t tabId) { tabs_.erase(tabId); }

    size_t Waiting() const {
        size_t count = 0;
        for (const auto& [tabId, tab] : tabs_) count += tab.waiting ? 1 : 0;
        return count;
    }

  private:
    struct Tab {
        // When the tab would have used up its interval with every event so
        // far taken one after the other; the epoch for a quiet tab.
        Clock::time_point busyUntil{};
        std::optional<Payload> waiting;
    };
    Clock::time_point Turn(const Tab& tab) const { return tab.busyUntil - slack_; }
    void Take(Tab& tab, Clock::time_point now) {
        tab.busyUntil = std::max(tab.busyUntil, now) + interval_;
    }

    Clock::duration interval_;
    // How far ahead of the clock a tab may run: room for the burst.
    Clock::duration slack_;
    std::map<int32_t, Tab> tabs_;
};

}  // namespace kelbo::shell
