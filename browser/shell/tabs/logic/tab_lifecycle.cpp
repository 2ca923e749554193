#include "browser/shell/tabs/logic/tab_lifecycle.h"

#include <algorithm>

namespace kelbo {

TabLifecycleStep NextTabLifecycle(const TabLifecycleFacts& facts, const TabLifecycleTimes& times) {
    // Shown, audible or inspected: the engine wants it running.
    if (facts.recommended == TabLifecycle::Active) return {TabLifecycle::Active, std::nullopt};
    // A discarded page stays so until it is shown; the engine cannot freeze it.
    if (facts.current == TabLifecycle::Discarded) return {TabLifecycle::Discarded, std::nullopt};

    TabLifecycle wanted = TabLifecycle::Active;
    if (facts.hiddenFor >= times.freezeAfter) wanted = TabLifecycle::Frozen;
    if (facts.hiddenFor >= times.discardAfter && !facts.keepLoaded &&
        facts.recommended == TabLifecycle::Discarded)
        wanted = TabLifecycle::Discarded;
    // Never further than the engine allows, never back while hidden.
    wanted = std::min(std::max(wanted, facts.current), facts.recommended);

    std::optional<std::chrono::milliseconds> lookAgain;
    if (wanted == TabLifecycle::Active)
        lookAgain = times.freezeAfter - facts.hiddenFor;
    else if (wanted == TabLifecycle::Frozen && !facts.keepLoaded &&
             facts.hiddenFor < times.discardAfter)
        lookAgain = times.discardAfter - facts.hiddenFor;
    return {wanted, lookAgain};
}

}  // namespace kelbo
