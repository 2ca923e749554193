#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the browser keeps of its tabs between runs, and what the toolbar and
// the address bar show for the current tab.
namespace kelbo::shell {

// A tab on no page or a blank one is not worth bringing back.
bool WorthKeeping(std::string_view url);

// The saved tabs (their addresses, in tab order) that come back behind the
// first page at this start: all of them after a run that did not quit (a
// crash, a kill), or after a quit when the user chose so; blank ones never,
// nor the first one on the first page's own address, which the new first
// tab already shows.
std::vector<size_t> TabsToRestore(bool lastRunQuit, bool restoreOnStart,
                                  const std::vector<std::string>& savedUrls,
                                  std::string_view firstPage);

// The tabs open at a quit that "reopen the last closed tab" can bring back
// one by one after a restart, pushed in this order (the last one comes back
// first). None when they come back at the start anyway.
// What closing the window with `tabs` open asks first (UTF-8); none when
// they come back at the next start, the user said not to ask again, or
// there is only one.
std::optional<std::string> CloseTabsQuestion(int tabs, bool comeBack, bool ask);

std::vector<size_t> TabsKeptAsClosedAtQuit(bool restoreOnStart,
                                           const std::vector<std::string>& urls,
                                           std::string_view firstPage);

// A kept back/forward list goes to the engine only when its head (number of
// entries, the current one) is one the engine could have written: the store
// is a file anyone with the user's rights can change.
inline constexpr int32_t kMaxKeptHistoryEntries = 1000;
bool PlausibleHistoryHead(int32_t entries, int32_t current);

// Back, forward and refresh follow the current tab; all are off without one.
struct PageHistory {
    bool canGoBack = false;
    bool canGoForward = false;
};
struct NavigationState {
    bool back = false;
    bool forward = false;
    bool reload = false;
    bool operator==(const NavigationState&) const = default;
};
NavigationState NavigationFor(std::optional<PageHistory> currentTab);

// The address bar's text after an event of a page (GBK), or none to leave it:
// what the user is typing stays, and a blank page shows an empty bar ready for
// typing.
std::optional<std::string> AddressShown(std::string_view address, bool userTyping);

}  // namespace kelbo::shell
