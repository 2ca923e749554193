/*
 * Decides which saved tabs come back and which go to the closed-tab list at quit. It also checks
 * whether a stored back/forward head is believable, and sets what the toolbar, the address bar and
 * the close question show.
 */
#include "browser/shell/session/logic/session_rules.h"

#include "common/text.h"

namespace kelbo::shell {

namespace {

bool IsBlank(std::string_view url) {
    const std::string trimmed = Trim(url);
    // Blank means empty after Trim, or about:blank in any letter case.
    return trimmed.empty() || AsciiLower(trimmed) == "about:blank";
}

}  // namespace

bool WorthKeeping(std::string_view url) { return !IsBlank(url); }

std::vector<size_t> TabsToRestore(bool lastRunQuit, bool restoreOnStart,
                                  const std::vector<std::string>& savedUrls,
                                  std::string_view firstPage) {
    std::vector<size_t> tabs;
    // A quit without the restore choice brings nothing back.
    if (lastRunQuit && !restoreOnStart) return tabs;
    bool firstPageSeen = false;
    for (size_t i = 0; i < savedUrls.size(); ++i) {
        if (!WorthKeeping(savedUrls[i])) continue;
        // Only the first non-blank match of the first page is skipped: saved [home, a, home] with
        // first page home gives indices 1 and 2.
        if (!firstPageSeen && Trim(savedUrls[i]) == Trim(firstPage)) {
            firstPageSeen = true;
            continue;
        }
        tabs.push_back(i);
    }
    return tabs;
}

std::vector<size_t> TabsKeptAsClosedAtQuit(bool restoreOnStart,
                                           const std::vector<std::string>& urls,
                                           std::string_view firstPage) {
    if (restoreOnStart) return {};
    // The same tabs a restore would bring back, so the two never differ.
    return TabsToRestore(false, false, urls, firstPage);
}

bool PlausibleHistoryHead(int32_t entries, int32_t current) {
    // For example, 3 entries with current 2 pass; current 3, or 1001 entries, do not.
    return entries > 0 && entries <= kMaxKeptHistoryEntries && current >= 0 && current < entries;
}

NavigationState NavigationFor(std::optional<PageHistory> currentTab) {
    if (!currentTab) return {};
    return {currentTab->canGoBack, currentTab->canGoForward, true};
}

std::optional<std::string> AddressShown(std::string_view address, bool userTyping) {
    if (userTyping) return std::nullopt;
    if (IsBlank(address)) return std::string();
    return std::string(address);
}

std::optional<std::string> CloseTabsQuestion(int tabs, bool comeBack, bool ask) {
    if (tabs < 2 || comeBack || !ask) return std::nullopt;
    std::string question = "要关闭 ";
    question += std::to_string(tabs);
    question += " 个标签页吗？";
    return question;
}

}  // namespace kelbo::shell
