#pragma once

#include <string>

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
class PageDialogRules {
  public:
    PageDialogPlan Next(PageDialogKind kind);
    void Silence() { silenced_ = true; }
    void NewDocument();
    bool Silenced() const { return silenced_; }

  private:
    int asked_ = 0;
    bool silenced_ = false;
};

// "来自 www.example.com 的消息" (UTF-8); a page without a host is "此网页".
std::string PageDialogTitle(const std::string& host);

}  // namespace kelbo::shell
