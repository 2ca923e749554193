#include "browser/shell/tabs/logic/page_dialog_rules.h"

namespace kelbo::shell {

PageDialogPlan PageDialogRules::Next(PageDialogKind kind) {
    if (silenced_) {
        // A silenced page may still be left: leaving is the user's own doing.
        const bool accepted = kind == PageDialogKind::Alert || kind == PageDialogKind::LeavePage;
        return PageDialogPlan{false, false, accepted};
    }
    // The leave question comes from the user's own step, not the page's loop.
    if (kind == PageDialogKind::LeavePage) return PageDialogPlan{true, false, false};
    ++asked_;
    return PageDialogPlan{true, asked_ > 1, false};
}

void PageDialogRules::NewDocument() {
    asked_ = 0;
    silenced_ = false;
}

std::string PageDialogTitle(const std::string& host) {
    return host.empty() ? std::string("来自此网页的消息") : "来自 " + host + " 的消息";
}

}  // namespace kelbo::shell
