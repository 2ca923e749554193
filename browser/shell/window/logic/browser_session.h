#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "browser/cashback/commission_answer.h"
#include "browser/cashback/hint_state.h"
#include "browser/shell/core/logic/actions.h"

namespace kelbo {
class TCommon;
}

namespace kelbo::shell {

// One tab's hint bar after an event.
struct HintBarUpdate {
    int32_t tabId = 0;
    std::optional<bool> visible;  // unset: stays as it is
    bool repaint = false;
};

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
};

// The browser window's state without any widget: the tab registry (through
// `TCommon`), which tab is current, the cashback status and the address
// history. It takes the window's events and answers with what to show; the
// window forwards and paints.
class BrowserSession {
  public:
    // A product page of item `itemId` (as cut from its address) is in tab `tabId`.
    using LookupStarter = std::function<void(const std::string& itemId, int32_t tabId)>;

    // `common` may be null (no settings yet); it must outlive its use here.
    void Attach(TCommon* common) { common_ = common; }
    TCommon* Common() const { return common_; }
    void SetLookupStarter(LookupStarter starter) { startLookup_ = std::move(starter); }

    // Start-up: nothing shown, nothing typed.
    void Reset();

    // A new tab is being made for `address`: the address bar shows it.
    WindowUpdate TabOpening(const std::string& address);
    // Its record goes into the registry; false without settings (the tab then
    // stays without a page).
    bool RegisterTab();
    // The new tab `tabId` is current; the next tab gets the next id.
    void TabShown(int32_t tabId);
    // A tab brought back behind the current one, its page not loaded yet: its
    // record holds the address and title it had (GBK) and nothing shown
    // changes. False without settings.
    bool RegisterTabBehind(const std::string& url, const std::string& title);

    // Events of the tabs' pages and of the tab row.
    WindowUpdate TitleChanged(int32_t tabId, const std::string& url, const std::string& title);
    // The page of tab `tabId` was discarded in the background and loads again:
    // its next title for the same address keeps the record and its hint, and
    // asks the gateway nothing.
    void TabReloading(int32_t tabId);
    WindowUpdate TabActivated(int32_t tabId);
    // `active`: the tab current after the close, none when the last has gone.
    WindowUpdate TabClosed(std::optional<int32_t> active);
    // A lookup's results for tab `tabId`, on the window's thread.
    WindowUpdate CommissionReady(int32_t tabId, const std::vector<ItemStore>& stores);
    // The current tab's record into the cashback status.
    WindowUpdate RefreshCashbackState();

    // The window's actions: each feature registers its own before the window
    // builds its controls from them.
    ActionRegistry& Actions() { return actions_; }
    const ActionRegistry& Actions() const { return actions_; }
    // Runs `action` on the current tab.
    CommandEffect Run(const Action& action);

    // What the current tab's hint bar paints, `width` pixels wide.
    std::vector<HintSegment> HintBarSegments(int width, const MeasureHint& measure) const;

    // The settings' affiliate id is known now: a product page already shown
    // is in the channel or not by it.
    WindowUpdate ChannelSettled();
    // The branded search's address for the hint's keyword, once: the keyword
    // and the hint text are used up. None without a tab or a keyword, or in
    // the channel.
    std::optional<std::string> TakeBrandedSearch();

    // The first tab gets id 0 again.
    void RestartTabIds() { tabCounter_ = 0; }

    // The window-wide state, by the names the window's handlers know it by.
    std::optional<int32_t> CurrentTab() const { return currentTab_; }
    // The id the next tab gets.
    int32_t TabCounter() const { return tabCounter_; }
    const std::string& CurrentUrl() const { return currentUrl_; }
    const std::string& HintItemId() const { return hintItemId_; }
    bool InChannel() const { return inChannel_; }
    const std::vector<std::string>& UrlHistory() const { return urlHistory_; }
    const std::string& HintText() const { return hintText_; }
    const std::string& SearchKeyword() const { return searchKeyword_; }

    // State as an earlier event would have left it: the typed history at
    // start-up, a hint in tests.
    void SetUrlHistory(std::vector<std::string> history) { urlHistory_ = std::move(history); }
    void SetSearchKeyword(std::string keyword) { searchKeyword_ = std::move(keyword); }
    void SetHintText(std::string text) { hintText_ = std::move(text); }
    void SetInChannel(bool inChannel) { inChannel_ = inChannel; }

  private:
    WindowUpdate ShowTab(int32_t tabId);

    int32_t tabCounter_ = 0;
    std::string currentUrl_;
    std::string hintItemId_;
    bool inChannel_ = false;
    std::vector<std::string> urlHistory_;
    std::string hintText_;
    std::string searchKeyword_;

    TCommon* common_ = nullptr;
    LookupStarter startLookup_;
    ActionRegistry actions_;
    std::optional<int32_t> currentTab_;
    std::set<int32_t> reloading_;
};

}  // namespace kelbo::shell
