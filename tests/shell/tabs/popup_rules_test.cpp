/*
 * Tests DecidePopup, which answers Open or Block for a request to open a window from whether a
 * user gesture came with it, whether the site is allowed, and an OpenRateLimit that counts opens
 * against the time passed in. The call updates the limit it is given, so each case that must start
 * uncounted builds its own.
 */
#include "browser/shell/tabs/logic/popup_rules.h"

#include <gtest/gtest.h>

#include <vector>

using kelbo::shell::DecidePopup;
using kelbo::shell::OpenRateLimit;
using kelbo::shell::PopupVerdict;
using namespace std::chrono_literals;

// Each gesture/allowed pair gets a fresh limit at one instant, so only the two flags decide: the
// one Block is no gesture on a site that is not allowed.
TEST(PopupRules, WithoutAClickOnlyAnAllowedSiteOpens) {
    const auto now = OpenRateLimit::Clock::now();
    struct Case {
        bool gesture, allowed;
        PopupVerdict verdict;
    };
    for (const Case& c : std::vector<Case>{{true, false, PopupVerdict::Open},
                                           {false, false, PopupVerdict::Block},
                                           {false, true, PopupVerdict::Open},
                                           {true, true, PopupVerdict::Open}}) {
        OpenRateLimit limit;
        EXPECT_EQ(DecidePopup(c.gesture, c.allowed, limit, now), c.verdict)
            << c.gesture << c.allowed;
    }
}

TEST(PopupRules, AHandfulASecondEvenWithClicks) {
    OpenRateLimit limit;
    const auto start = OpenRateLimit::Clock::now();
    int opened = 0;
    // A thousand requests within 100 ms.
    for (int i = 0; i < 1000; ++i) {
        // The 1000 gestured requests lie 100 µs apart and span under 100 ms, so exactly kMaxOpens
        // of them open.
        if (DecidePopup(true, false, limit, start + i * 100us) == PopupVerdict::Open) ++opened;
    }
    EXPECT_EQ(opened, OpenRateLimit::kMaxOpens);
    // Blocked ones never use the page's allowance.
    OpenRateLimit fresh;
    // Ten blocked requests at one instant leave the fresh limit's count as it was, so the next
    // gestured request still opens.
    for (int i = 0; i < 10; ++i) DecidePopup(false, false, fresh, start);
    EXPECT_EQ(DecidePopup(true, false, fresh, start), PopupVerdict::Open);
    // A second later the page may open again, a handful more.
    EXPECT_EQ(DecidePopup(true, false, limit, start + 1100ms), PopupVerdict::Open);
    EXPECT_EQ(DecidePopup(true, false, limit, start + 1100ms), PopupVerdict::Open);
}
