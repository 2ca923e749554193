/*
 * Judges a page's download as follows. Within kGestureWindow of the user's last input it goes. Of
 * the other downloads, the first goes and a kept site answer decides the rest. Only one question
 * is open at a time, and while it is open further downloads are refused.
 */
#include "browser/shell/downloads/logic/automatic_downloads.h"

namespace kelbo::shell {

DownloadVerdict AutomaticDownloads::Next(Clock::time_point now, std::optional<bool> siteAllowed) {
    if (lastInput_ && now - *lastInput_ <= kGestureWindow) return DownloadVerdict::Go;
    if (++automatic_ == 1) return DownloadVerdict::Go;
    if (siteAllowed) return *siteAllowed ? DownloadVerdict::Go : DownloadVerdict::Refuse;
    if (asking_) return DownloadVerdict::Refuse;
    asking_ = true;
    return DownloadVerdict::Ask;
}

}  // namespace kelbo::shell
