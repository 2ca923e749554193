/*
 * Decides whether a page's window request opens, is blocked or is dropped, with a sliding
 * one-second window of recent opens shared per page through OpenRateLimit.
 */
#include "browser/shell/tabs/logic/popup_rules.h"

namespace kelbo::shell {

bool OpenRateLimit::Take(Clock::time_point now) {
    while (!recent_.empty() && now - recent_.front() >= kPeriod) recent_.pop_front();
    if (static_cast<int>(recent_.size()) >= kMaxOpens) return false;
    recent_.push_back(now);
    return true;
}

PopupVerdict DecidePopup(bool gesture, bool siteAllowed, OpenRateLimit& limit,
                         OpenRateLimit::Clock::time_point now) {
    // Checked before Take, so a blocked request uses none of the rate.
    if (!gesture && !siteAllowed) return PopupVerdict::Block;
    return limit.Take(now) ? PopupVerdict::Open : PopupVerdict::Drop;
}

}  // namespace kelbo::shell
