/*
 * PerTabThrottle lets the first events of a quiet tab through Offer at once. Later ones wait until
 * an interval has passed since the last one that went, and a newer waiting event replaces the
 * older one. TakeDue hands out the waiting events whose time has come, NextDue tells when the
 * earliest is due, and Forget drops a tab's state. Time is always passed in, so these tests never
 * sleep.
 */
#include "browser/shell/core/logic/per_tab_throttle.h"

#include <gtest/gtest.h>

#include <string>

namespace kelbo::shell {
namespace {

using namespace std::chrono_literals;
using Throttle = PerTabThrottle<std::string>;
// Every time point is an offset from this zero of the clock.
const Throttle::Clock::time_point t0{};

// "a" goes at 0; "b" then "c" arrive within the second, and "c" replaces "b" as the one waiting
// event, due at 0 + 1 s.
TEST(PerTabThrottle, FirstGoesAtOnceThenOnlyTheLatestWaitsForTheInterval) {
    Throttle throttle(1s);
    EXPECT_EQ(throttle.Offer(1, "a", t0), "a");
    EXPECT_EQ(throttle.Offer(1, "b", t0 + 10ms), std::nullopt);
    EXPECT_EQ(throttle.Offer(1, "c", t0 + 20ms), std::nullopt);
    EXPECT_EQ(throttle.Waiting(), 1u);
    EXPECT_EQ(throttle.NextDue(), t0 + 1s);
    EXPECT_TRUE(throttle.TakeDue(t0 + 999ms).empty());

    const auto due = throttle.TakeDue(t0 + 1s);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0], std::make_pair(1, std::string("c")));
    // Once the waiting event is taken, nothing is scheduled.
    EXPECT_EQ(throttle.NextDue(), std::nullopt);
    // What went at 1 s starts the next interval: an event then still waits,
    // and one after the waiting one never overtakes it.
    EXPECT_EQ(throttle.Offer(1, "d", t0 + 1500ms), std::nullopt);
    EXPECT_EQ(throttle.Offer(1, "e", t0 + 2500ms), std::nullopt);
    // "e" replaced "d" and goes at 2.5 s, which starts the next interval.
    EXPECT_EQ(throttle.TakeDue(t0 + 2500ms),
              (std::vector<std::pair<int32_t, std::string>>{{1, "e"}}));
    // 3.6 s is past 2.5 s + 1 s, so "f" needs no wait.
    EXPECT_EQ(throttle.Offer(1, "f", t0 + 3600ms), "f");
}

// Each tab keeps its own interval, so tab 2's "x" goes at once despite tab 1's "a".
TEST(PerTabThrottle, TabsAreApartAndAClosedTabsWaitingOneIsDropped) {
    Throttle throttle(1s);
    EXPECT_EQ(throttle.Offer(1, "a", t0), "a");
    EXPECT_EQ(throttle.Offer(2, "x", t0 + 1ms), "x");
    EXPECT_EQ(throttle.Offer(1, "b", t0 + 2ms), std::nullopt);
    EXPECT_EQ(throttle.Offer(2, "y", t0 + 3ms), std::nullopt);
    EXPECT_EQ(throttle.NextDue(), t0 + 1s);
    throttle.Forget(1);
    // With tab 1's "b" gone, the earliest due event is tab 2's "y": "x" went at 1 ms, plus 1 s.
    EXPECT_EQ(throttle.NextDue(), t0 + 1001ms);
    EXPECT_EQ(throttle.TakeDue(t0 + 2s), (std::vector<std::pair<int32_t, std::string>>{{2, "y"}}));
    // A tab id used again starts quiet.
    EXPECT_EQ(throttle.Offer(1, "c", t0 + 2s), "c");
}

// With a burst of 2, "a" and "b" go at once; "c" waits until 1 s after the burst began, and "d" at
// 1.5 s waits again, because "c" went at 1 s.
TEST(PerTabThrottle, AQuietTabHasItsBurstAtOnceAndThenOnePerInterval) {
    Throttle throttle(1s, 2);
    EXPECT_EQ(throttle.Offer(1, "a", t0), "a");
    EXPECT_EQ(throttle.Offer(1, "b", t0 + 1ms), "b");
    EXPECT_EQ(throttle.Offer(1, "c", t0 + 2ms), std::nullopt);
    EXPECT_EQ(throttle.NextDue(), t0 + 1s);
    EXPECT_EQ(throttle.TakeDue(t0 + 1s), (std::vector<std::pair<int32_t, std::string>>{{1, "c"}}));
    EXPECT_EQ(throttle.Offer(1, "d", t0 + 1500ms), std::nullopt);
    // Quiet long enough, the burst is there again.
    throttle.TakeDue(t0 + 2s);
    EXPECT_EQ(throttle.Offer(1, "e", t0 + 10s), "e");
    EXPECT_EQ(throttle.Offer(1, "f", t0 + 10s), "f");
}

// There are 400000 ticks of 100 µs, which is 40 s. The burst goes at once, and then about one
// event per second passes through Offer or TakeDue together.
TEST(PerTabThrottle, AStormPassesAboutOncePerInterval) {
    for (const int burst : {1, 2}) {
        Throttle throttle(1s, burst);
        int passed = 0;
        // Ten events a millisecond for forty seconds, as a hostile page makes them.
        for (int tick = 0; tick < 400000; ++tick) {
            const auto now = t0 + std::chrono::microseconds(100 * tick);
            passed += throttle.Offer(7, std::to_string(tick), now).has_value();
            passed += static_cast<int>(throttle.TakeDue(now).size());
        }
        // Forty intervals give 39 or 40 releases, depending on whether the last one falls inside
        // the run, plus the burst.
        EXPECT_GE(passed, 39 + burst) << burst;
        EXPECT_LE(passed, 40 + burst) << burst;
    }
}

}  // namespace
}  // namespace kelbo::shell
