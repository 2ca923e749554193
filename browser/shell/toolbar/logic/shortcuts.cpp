/*
 * WindowShortcuts hands out one key table built on first use, and TabForNumber and CycleTab turn
 * SelectTab and Next/PreviousTab into tab indexes. ClosedTabs is a bounded stack of addresses that
 * ReopenClosedTab pops, newest first.
 */
#include "browser/shell/toolbar/logic/shortcuts.h"

namespace kelbo::shell {

namespace {

// This is the cap on the closed-tab stack: past 25 entries, Push drops the oldest address.
constexpr size_t kClosedTabsKept = 25;

std::vector<ShortcutBinding> MakeShortcuts() {
    using A = ShortcutAction;
    std::vector<ShortcutBinding> list = {
        {A::NewTab, {"Ctrl+T"}},
        {A::CloseTab, {"Ctrl+W", "Ctrl+F4"}},
        {A::ReopenClosedTab, {"Ctrl+Shift+T"}},
        {A::FocusAddress, {"Ctrl+L", "Alt+D", "F6"}},
        {A::Reload, {"Ctrl+R", "F5"}},
        {A::Back, {"Alt+Left"}},
        {A::Forward, {"Alt+Right"}},
        {A::NextTab, {"Ctrl+Tab", "Ctrl+PgDown"}},
        {A::PreviousTab, {"Ctrl+Shift+Tab", "Ctrl+PgUp"}},
        {A::Stop, {"Esc"}},
        {A::Downloads, {"Ctrl+J"}},
        {A::Find, {"Ctrl+F", "F3"}},
        {A::ZoomIn, {"Ctrl+=", "Ctrl++"}},
        {A::ZoomOut, {"Ctrl+-"}},
        {A::ZoomReset, {"Ctrl+0"}},
        {A::FullScreen, {"F11"}},
        {A::Print, {"Ctrl+P"}},
        {A::SavePdf, {"Ctrl+S"}},
    };
    // Ctrl and Alt with each digit 1 to 9 get one SelectTab binding, and the digit goes in
    // `number`.
    for (int number = 1; number <= 9; ++number) {
        list.push_back({A::SelectTab,
                        {"Ctrl+" + std::to_string(number), "Alt+" + std::to_string(number)},
                        number});
    }
    return list;
}

}  // namespace

const std::vector<ShortcutBinding>& WindowShortcuts() {
    // As a function-local static it is built once on the first call, and every later call returns
    // the same reference.
    static const std::vector<ShortcutBinding> list = MakeShortcuts();
    return list;
}

std::optional<int> TabForNumber(int number, int count) {
    if (count <= 0 || number < 1 || number > 9) return std::nullopt;
    // 9 selects the last tab even with fewer than nine tabs: count 3 gives index 2. Digits 1 to 8
    // past the count give none.
    if (number == 9) return count - 1;
    if (number > count) return std::nullopt;
    return number - 1;
}

std::optional<int> CycleTab(int current, int step, int count) {
    if (count <= 0) return std::nullopt;
    // Adding count before the second % keeps negative steps in range: current 0, step -1, count 4
    // gives (-1 % 4 + 4) % 4 = 3.
    return ((current + step) % count + count) % count;
}

void ClosedTabs::Push(const std::string& url) {
    if (url.empty() || url == "about:blank") return;
    urls_.push_back(url);
    // The oldest address is at the front, so this keeps the newest kClosedTabsKept.
    if (urls_.size() > kClosedTabsKept) urls_.pop_front();
}

std::optional<std::string> ClosedTabs::Pop() {
    if (urls_.empty()) return std::nullopt;
    // The newest address is at the back. It is moved out before pop_back removes the slot.
    std::string url = std::move(urls_.back());
    urls_.pop_back();
    return url;
}

}  // namespace kelbo::shell
