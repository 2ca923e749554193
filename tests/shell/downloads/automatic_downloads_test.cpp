#include "browser/shell/downloads/logic/automatic_downloads.h"

#include <gtest/gtest.h>

using namespace kelbo::shell;
using namespace std::chrono_literals;

namespace {

const AutomaticDownloads::Clock::time_point kStart{};

}  // namespace

TEST(AutomaticDownloadsTest, TheFirstGoesTheNextAsksOnceAndTheAnswerHolds) {
    AutomaticDownloads page;
    EXPECT_EQ(page.Next(kStart, std::nullopt), DownloadVerdict::Go);
    EXPECT_EQ(page.Next(kStart + 1ms, std::nullopt), DownloadVerdict::Ask);
    // While the question is open the page's others wait for nothing.
    EXPECT_EQ(page.Next(kStart + 2ms, std::nullopt), DownloadVerdict::Refuse);
    EXPECT_EQ(page.Next(kStart + 3ms, false), DownloadVerdict::Refuse);
    EXPECT_EQ(page.Next(kStart + 4ms, true), DownloadVerdict::Go);
    // Closed without a kept answer: asked again.
    page.QuestionClosed();
    EXPECT_EQ(page.Next(kStart + 5ms, std::nullopt), DownloadVerdict::Ask);
}

TEST(AutomaticDownloadsTest, DownloadsRightAfterTheUsersInputAreTheUsersOwn) {
    AutomaticDownloads page;
    EXPECT_EQ(page.Next(kStart, std::nullopt), DownloadVerdict::Go);
    page.UserInput(kStart + 10s);
    const struct {
        std::chrono::milliseconds after;
        DownloadVerdict verdict;
    } cases[] = {{0ms, DownloadVerdict::Go},
                 {1000ms, DownloadVerdict::Go},
                 {1001ms, DownloadVerdict::Ask},
                 {1500ms, DownloadVerdict::Refuse}};
    for (const auto& c : cases) {
        EXPECT_EQ(page.Next(kStart + 10s + c.after, std::nullopt), c.verdict) << c.after.count();
    }
    // Even a site the user said no to gets the user's own.
    page.UserInput(kStart + 20s);
    EXPECT_EQ(page.Next(kStart + 20s + 500ms, false), DownloadVerdict::Go);
}
