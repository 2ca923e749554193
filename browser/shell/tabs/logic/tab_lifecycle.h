#pragma once
// When a background tab is frozen or discarded. The engine recommends a state
// from what it knows (visible, audible, devtools attached); the browser adds
// what only it knows (text typed into a form, a download the page started)
// and a delay, so that switching through tabs does not freeze them at once.
#include <chrono>
#include <optional>

namespace kelbo {

enum class TabLifecycle { Active, Frozen, Discarded };

struct TabLifecycleTimes {
    // Frozen after half a minute out of sight: a frozen page costs no CPU and
    // comes back at once, so there is little to lose.
    std::chrono::milliseconds freezeAfter{std::chrono::seconds(30)};
    // Discarded after two minutes: a discarded page gives its renderer's
    // memory back and reloads in a few hundred milliseconds when shown. A
    // shopper comparing items switches back within a minute or two; after
    // that a reload is a small price for tens of megabytes per tab.
    std::chrono::milliseconds discardAfter{std::chrono::minutes(2)};
};

struct TabLifecycleFacts {
    TabLifecycle current = TabLifecycle::Active;
    TabLifecycle recommended = TabLifecycle::Active;  // the engine's recommendation
    std::chrono::milliseconds hiddenFor{0};           // since the tab was last shown
    bool keepLoaded = false;  // typed form text, a running download: never discard
};

struct TabLifecycleStep {
    TabLifecycle target;                                 // the state to set now
    std::optional<std::chrono::milliseconds> lookAgain;  // when a later step may be due
};

TabLifecycleStep NextTabLifecycle(const TabLifecycleFacts& facts, const TabLifecycleTimes& times);

}  // namespace kelbo
