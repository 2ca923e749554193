#pragma once

#include <chrono>
#include <optional>

// Downloads a page starts by itself, without the user's click or key.
namespace kelbo::shell {

enum class DownloadVerdict {
    Go,
    Ask,     // refused, and the site's question is put to the user
    Refuse,  // the user said no, or the question is still open
};

// One page's downloads: those within a moment of the user's key or click on
// the page are the user's own and always go; of the others the first goes,
// the next asks the user once per site, and the answer (kept per site) holds
// for the rest.
class AutomaticDownloads {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kGestureWindow{1000};

    // The user pressed a key or a mouse button on the page.
    void UserInput(Clock::time_point at) { lastInput_ = at; }
    // A download the page starts at `now`; `siteAllowed`: the user's answer
    // for the page's site, none when not asked yet.
    DownloadVerdict Next(Clock::time_point now, std::optional<bool> siteAllowed);
    // The question was answered or withdrawn: the next download asks again
    // unless the answer was kept.
    void QuestionClosed() { asking_ = false; }

  private:
    std::optional<Clock::time_point> lastInput_;
    int automatic_ = 0;
    bool asking_ = false;
};

}  // namespace kelbo::shell
