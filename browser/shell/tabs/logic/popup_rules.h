#pragma once

#include <chrono>
#include <deque>

// What becomes of a window a page asks for.
namespace kelbo::shell {

// At most a handful of windows a second from one page, with the user's click
// or without: a page clicking its own links cannot open hundreds.
class OpenRateLimit {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kMaxOpens = 4;
    static constexpr std::chrono::milliseconds kPeriod{1000};

    // Whether one more may open at `now`; it counts when it may.
    bool Take(Clock::time_point now);

  private:
    std::deque<Clock::time_point> recent_;
};

enum class PopupVerdict {
    Open,
    Block,  // no click and the site is not allowed: the page's notice says so
    Drop,   // over the rate: left out without a word
};

// `gesture`: the user's click or key led to the request; `siteAllowed`: the
// user said "always allow" for the opening page's site.
PopupVerdict DecidePopup(bool gesture, bool siteAllowed, OpenRateLimit& limit,
                         OpenRateLimit::Clock::time_point now);

}  // namespace kelbo::shell
