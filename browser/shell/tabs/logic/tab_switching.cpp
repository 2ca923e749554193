/*
 * Maps the tab shortcuts to indices and keeps a bounded stack of closed tabs' addresses for
 * reopening.
 */
#include "browser/shell/tabs/logic/tab_switching.h"

namespace kelbo::shell {

namespace {

constexpr size_t kClosedTabsKept = 25;

}  // namespace

std::optional<int> TabForNumber(int number, int count) {
    if (count <= 0 || number < 1 || number > 9) return std::nullopt;
    // 9 always selects the last tab, however many there are; other numbers past the count select
    // nothing.
    if (number == 9) return count - 1;
    if (number > count) return std::nullopt;
    return number - 1;
}

std::optional<int> CycleTab(int current, int step, int count) {
    if (count <= 0) return std::nullopt;
    // The second modulo makes a negative sum wrap: current 0, step -1, count 5 gives (-1 + 5) % 5
    // = 4.
    return ((current + step) % count + count) % count;
}

void ClosedTabs::Push(const std::string& url) {
    if (url.empty() || url == "about:blank") return;
    urls_.push_back(url);
    // Only the 25 newest are kept; the oldest goes first.
    if (urls_.size() > kClosedTabsKept) urls_.pop_front();
}

std::optional<std::string> ClosedTabs::Pop() {
    if (urls_.empty()) return std::nullopt;
    std::string url = std::move(urls_.back());
    urls_.pop_back();
    return url;
}

}  // namespace kelbo::shell
