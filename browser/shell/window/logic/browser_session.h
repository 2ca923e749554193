#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "browser/services/tab_records.h"
#include "browser/shell/cashback/logic/cashback_hint_state.h"
#include "browser/shell/core/logic/actions.h"

namespace kelbo {
class TCommon;
}

namespace kelbo::shell {

// What the window must show after an event (texts GBK); unset parts stay as
// they are.
struct WindowUpdate {
    // The current page's title: window caption and task-bar title.
    std::optional<std::string> pageTitle;
    // The caption of the tab the event came from, before it is shortened.
    struct TabTitle {
        int32_t tabId = 0;
        std::string title;
    };
    std::optional<TabTitle> tabTitle;
    std::optional<std::string> address;
    std::optional<std::string> searchTooltip;
    std::optional<HintBarUpdate> hintBar;
    // The last tab has gone: empty address bar, the bare product caption.
    bool noTabLeft = false;
    // Another tab is current (or none): the tab row and the pages show it.
    bool currentTabChanged = false;
};

// The browser window's state without any widget: the tab records, which tab
// is current and the address history. It takes the window's events and
// answers with what to show; the window forwards and paints. It alone keeps
// which tab is current: the tab row and its pages follow it. The cashback
// hint it keeps current is the cashback controller's.
class BrowserSession {
  public:
    // A product page of item `itemId` (as cut from its address) is in tab `tabId`.
    using LookupStarter = std::function<void(const std::string& itemId, int32_t tabId)>;

    // `common` may be null (no settings yet); it must outlive its use here.
    // Other settings start a new run: no tab records yet.
    void Attach(const TCommon* common) {
        common_ = common;
        records_.Clear();
    }
    const TCommon* Common() const { return common_; }
    // One record per tab opened in this run, also after it closed.
    TTabRecords& Records() { return records_; }
    const TTabRecords& Records() const { return records_; }
    // The cashback controller's lookups and hint; `hint` must outlive its use here.
    void AttachCashback(LookupStarter starter, CashbackHintState* hint) {
        startLookup_ = std::move(starter);
        hint_ = hint;
    }

    // Start-up: nothing shown, nothing typed.
    void Reset();

    // A new tab is being made for `address`: the address bar shows it.
    WindowUpdate TabOpening(const std::string& address);
    // Its record goes into the registry; false without settings (the tab then
    // stays without a page).
    bool RegisterTab();
    // The new tab `tabId` is current; the next tab gets the next id.
    WindowUpdate TabShown(int32_t tabId);
    // A tab brought back behind the current one, its page not loaded yet: its
    // record holds the address and title it had (GBK) and nothing shown
    // changes. False without settings.
    bool RegisterTabBehind(const std::string& url, const std::string& title);

    // Events of the tabs' pages and of the tab row.
    WindowUpdate TitleChanged(int32_t tabId, const std::string& url, const std::string& title);
    // The page of tab `tabId` is at another address without a new title
    // (history.pushState, a fragment): its record and, for the current tab,
    // the address bar follow; its item stays until its next title. A tab
    // whose page has titled nothing yet has no address to follow.
    WindowUpdate UrlChanged(int32_t tabId, const std::string& url);
    // The page of tab `tabId` was discarded in the background and loads again:
    // its next title for the same address keeps the record and its hint, and
    // asks the gateway nothing.
    void TabReloading(int32_t tabId);
    // The user chose tab `tabId`: it is current.
    WindowUpdate TabActivated(int32_t tabId);
    // Tab `closed` has gone and `neighbour` took its place in the row (none
    // when the last has gone): the current tab stays, or the neighbour
    // follows the current one closed.
    WindowUpdate TabClosed(int32_t closed, std::optional<int32_t> neighbour);

    // The window's actions: each feature registers its own before the window
    // builds its controls from them.
    ActionRegistry& Actions() { return actions_; }
    const ActionRegistry& Actions() const { return actions_; }
    // Runs `action` on the current tab.
    CommandEffect Run(const Action& action);

    // The settings' affiliate id is known now: a product page already shown
    // is in the channel or not by it.
    WindowUpdate ChannelSettled();

    // The first tab gets id 0 again.
    void RestartTabIds() { tabCounter_ = 0; }

    // The window-wide state, by the names the window's handlers know it by.
    std::optional<int32_t> CurrentTab() const { return currentTab_; }
    // The id the next tab gets.
    int32_t TabCounter() const { return tabCounter_; }
    const std::string& CurrentUrl() const { return currentUrl_; }
    const std::vector<std::string>& UrlHistory() const { return urlHistory_; }

    // The typed history at start-up.
    void SetUrlHistory(std::vector<std::string> history) { urlHistory_ = std::move(history); }

  private:
    WindowUpdate ShowTab(int32_t tabId);
    // The current tab's record into the cashback hint.
    WindowUpdate RefreshCashbackState();

    int32_t tabCounter_ = 0;
    std::string currentUrl_;
    std::vector<std::string> urlHistory_;

    const TCommon* common_ = nullptr;
    TTabRecords records_;
    LookupStarter startLookup_;
    CashbackHintState* hint_ = nullptr;
    ActionRegistry actions_;
    std::optional<int32_t> currentTab_;
    std::set<int32_t> reloading_;
};

}  // namespace kelbo::shell
