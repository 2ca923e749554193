#include "browser/shell/tabs/logic/page_dialog_rules.h"

namespace kelbo::shell {

PageDialogPlan PageDialogRules::Next(PageDialogKind kind, bool anotherWaits) {
    if (silenced_) {
        // A silenced page may still be left: leaving is the user's own doing.
        const bool accepted = kind == PageDialogKind::Alert || kind == PageDialogKind::LeavePage;
        return PageDialogPlan{false, false, accepted};
    }
    if (anotherWaits) return PageDialogPlan{false, false, kind == PageDialogKind::Alert};
    // The leave question comes from the user's own step, not the page's loop.
    if (kind == PageDialogKind::LeavePage) return PageDialogPlan{true, false, false};
    ++asked_;
    return PageDialogPlan{true, asked_ > 1, false};
}

void PageDialogRules::NewDocument() {
    asked_ = 0;
    silenced_ = false;
}

std::u16string BoundPageDialogText(std::u16string_view text) {
    if (text.size() <= kPageDialogTextLimit) return std::u16string(text);
    size_t kept = kPageDialogTextLimit - 1;
    // A high surrogate at the cut would stand without its pair.
    if (text[kept - 1] >= 0xD800 && text[kept - 1] <= 0xDBFF) --kept;
    std::u16string bounded(text.substr(0, kept));
    bounded += u'\u2026';
    return bounded;
}

std::string PageDialogTitle(const std::string& host) {
    return host.empty() ? std::string("来自此网页的消息") : "来自 " + host + " 的消息";
}

}  // namespace kelbo::shell
