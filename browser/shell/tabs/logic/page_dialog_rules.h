#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What becomes of a page's alert, confirm, prompt or leave-page question.
namespace kelbo::shell {

enum class PageDialogKind { Alert, Confirm, Prompt, LeavePage };

struct PageDialogPlan {
    // Shown over the page's tab; otherwise answered at once with `accepted`.
    bool show = true;
    // "禁止此网页再显示对话框" under it: the page asked before.
    bool offerSilence = false;
    bool accepted = false;
};

// One page's dialogs: from its second one on the user may silence it, and a
// silenced page gets its answers at once (alert: ok; confirm, prompt: cancel),
// so a page asking in a loop cannot hold its tab. A new document starts over.
//
// Only one dialog waits at a time in the process: one waiting beneath another
// would hold the first page's answer until its own came. So while another
// page's dialog waits (`anotherWaits`), one asked for is not shown but answered
// at once with what cannot lose the user's data (alert: ok; confirm, prompt:
// cancel; leave-page: stay), and it does not count as asked.
class PageDialogRules {
  public:
    PageDialogPlan Next(PageDialogKind kind, bool anotherWaits = false);
    void Silence() { silenced_ = true; }
    void NewDocument();
    bool Silenced() const { return silenced_; }

  private:
    int asked_ = 0;
    bool silenced_ = false;
};

// A page's text in a dialog (message, title, a prompt's value and answer) is
// at most this many characters, "…" included: a page cannot make the window
// lay out a text of any size.
inline constexpr std::size_t kPageDialogTextLimit = 10000;

// `text` as the dialog shows it: whole when it fits, otherwise its start and
// "…", never cut inside a surrogate pair (UTF-16).
std::u16string BoundPageDialogText(std::u16string_view text);

// "来自 www.example.com 的消息" (UTF-8); a page without a host is "此网页".
std::string PageDialogTitle(const std::string& host);

}  // namespace kelbo::shell
