/*
 * Tests NextTabLifecycle. From a tab's current state, the most the engine allows, how long it has
 * been hidden and whether it holds typed form text, it returns the state to move to, and
 * optionally when to look again.
 */
#include "browser/shell/tabs/logic/tab_lifecycle.h"

#include <gtest/gtest.h>

namespace kelbo {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
constexpr auto A = TabLifecycle::Active;
constexpr auto F = TabLifecycle::Frozen;
constexpr auto D = TabLifecycle::Discarded;

struct Case {
    const char* what;
    TabLifecycleFacts facts;
    TabLifecycle target;
    std::optional<milliseconds> lookAgain;
};

TEST(TabLifecycle, StepsFollowTheEngineTheDelaysAndWhatMustStayLoaded) {
    // Freeze after 30 s hidden, discard after 120 s. Worked: hidden 10 s is 20 s short of the
    // freeze, so lookAgain is 20 s. Hidden 30 s freezes, and the discard is then 90 s away. Once a
    // state needs no later step, lookAgain is empty.
    const TabLifecycleTimes times{seconds(30), seconds(120)};
    const Case cases[] = {
        {"shown or audible stays active", {F, A, seconds(500), false}, A, std::nullopt},
        {"just hidden waits for the freeze", {A, D, seconds(10), false}, A, seconds(20)},
        {"hidden long enough freezes", {A, D, seconds(30), false}, F, seconds(90)},
        {"the engine only allows frozen", {A, F, seconds(500), false}, F, std::nullopt},
        {"hidden longer is discarded", {F, D, seconds(120), false}, D, std::nullopt},
        {"straight from active to discarded", {A, D, seconds(200), false}, D, std::nullopt},
        {"typed form text is only frozen", {F, D, seconds(500), true}, F, std::nullopt},
        {"discarded stays discarded while hidden", {D, F, seconds(1), false}, D, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto step = NextTabLifecycle(c.facts, times);
        EXPECT_EQ(step.target, c.target) << c.what;
        EXPECT_EQ(step.lookAgain, c.lookAgain) << c.what;
    }
}

}  // namespace
}  // namespace kelbo
