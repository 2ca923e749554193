// The address bar's worker takes only the newest request, and an answer to
// an older one is known to be stale.
#include "browser/shell/history/logic/latest_request.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using kelbo::shell::LatestRequest;

TEST(LatestRequest, OnlyTheNewestIsTakenAndOlderAnswersAreStale) {
    LatestRequest<std::string> requests;
    requests.Post("t");
    requests.Post("ta");
    const uint64_t newest = requests.Post("tao");
    const auto taken = requests.Take();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->first, newest);
    EXPECT_EQ(taken->second, "tao");
    EXPECT_TRUE(requests.IsLatest(newest));
    requests.Post("taob");
    EXPECT_FALSE(requests.IsLatest(newest));
}

TEST(LatestRequest, ClosingWakesAWaitingWorker) {
    LatestRequest<std::string> requests;
    std::optional<std::pair<uint64_t, std::string>> taken{{1, "x"}};
    std::thread worker([&] { taken = requests.Take(); });
    requests.Close();
    worker.join();
    EXPECT_FALSE(taken);
    EXPECT_FALSE(requests.IsLatest(0));
}
