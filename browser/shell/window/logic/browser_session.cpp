/*
 * Keeps the window's tab state apart from any widget and turns each tab or page event into a
 * WindowUpdate of only the parts to repaint. Tab records live in records_, while currentTab_ and
 * currentUrl_ track what the address bar and caption show. Titles drive the cashback path: each
 * titled page is checked for a marketplace item, which may start a lookup and feed the hint.
 * Activation and closing pass through ShowTab, then lay the hint's refreshed tooltip and bar over
 * the result.
 */
#include "browser/shell/window/logic/browser_session.h"

#include "browser/cashback/item_id.h"
#include "browser/services/tcommon.h"
#include "browser/shell/cashback/logic/marketplace_page.h"
#include "common/text.h"

namespace kelbo::shell {
namespace {

// A finished update from `ShowTab` with the cashback status laid over it.
WindowUpdate Merge(WindowUpdate shown, const WindowUpdate& refreshed) {
    shown.searchTooltip = refreshed.searchTooltip;
    shown.hintBar = refreshed.hintBar;
    return shown;
}

}  // namespace

// Only the hint, the current address and the typed history are cleared; the tab records, the id
// counter and the current tab keep their values.
void BrowserSession::Reset() {
    if (hint_ != nullptr) hint_->Reset();
    currentUrl_.clear();
    urlHistory_.clear();
}

WindowUpdate BrowserSession::TabOpening(const std::string& address) {
    currentUrl_ = address;
    WindowUpdate update;
    update.address = address;
    return update;
}

// The record takes the counter's value without advancing it; TabShown advances it once the tab is
// current. Example: with the counter at 3 the record gets id 3, and TabShown(3) then moves the
// counter to 4.
bool BrowserSession::RegisterTab() {
    if (common_ == nullptr) return false;
    TTabData record;
    record.TabId = tabCounter_;
    records_.SaveTabData(record);
    return true;
}

WindowUpdate BrowserSession::TabShown(int32_t tabId) {
    currentTab_ = tabId;
    ++tabCounter_;
    WindowUpdate update;
    update.currentTabChanged = true;
    return update;
}

bool BrowserSession::RegisterTabBehind(const std::string& url, const std::string& title) {
    if (common_ == nullptr) return false;
    TTabData record;
    record.TabId = tabCounter_;
    record.Url = url;
    record.Title = title;
    records_.SaveTabData(record);
    // No TabShown follows a tab opened behind, so the counter advances here.
    ++tabCounter_;
    return true;
}

WindowUpdate BrowserSession::TitleChanged(int32_t tabId, const std::string& url,
                                          const std::string& title) {
    // A blank or whitespace-only title changes nothing, and a reload mark for the tab stays for
    // its next title.
    if (common_ == nullptr || Trim(title).empty()) return {};
    // A tab in the background keeps its record and caption up to date; the
    // address bar, caption and channel are the current tab's alone.
    const bool current = currentTab_ == tabId;
    // The reload mark is consumed by the first title either way; only a recorded address equal to
    // the new one takes this short path, while a different one falls through and is treated as a
    // new page.
    if (reloading_.erase(tabId) == 1) {
        std::string recordedUrl;
        std::string recordedTitle;
        records_.GetTabPage(tabId, recordedUrl, recordedTitle);
        if (recordedUrl == url) {
            // The same page back after a discard: its item and hint stand.
            WindowUpdate update;
            if (current) {
                update.address = url;
                update.pageTitle = title;
                currentUrl_ = url;
            }
            update.hintBar = HintBarUpdate{tabId, IsMarketplaceUrl(url), true};
            update.tabTitle = WindowUpdate::TabTitle{tabId, title};
            return update;
        }
    }
    // A failed record write drops the whole update, the current tab's address and caption
    // included.
    if (!SaveTitleRecord(records_, tabId, url, title)) return {};
    WindowUpdate update;
    if (current) {
        update.address = url;
        update.pageTitle = title;
        currentUrl_ = url;
    }
    // The item is cut from the address once, here, for the hint and the lookup.
    const std::string itemId = GetItemId(url);
    const MarketplaceState market = DecideMarketplace(url, itemId, common_->MyPid);
    HintBarUpdate bar{tabId, market.marketplace, false};
    if (market.marketplace) {
        // The lookup starter may be unset; then no lookup begins, but the record and the bar are
        // still handled.
        if (startLookup_) startLookup_(itemId, tabId);
        CopyKnownItem(records_, tabId, Trim(itemId));
        // Only the current tab feeds the hint; a product page in the background just gets its bar
        // repainted.
        if (current && hint_ != nullptr) hint_->ProductTitled(market);
        bar.repaint = true;
    }
    update.hintBar = bar;
    update.tabTitle = WindowUpdate::TabTitle{tabId, title};
    return update;
}

WindowUpdate BrowserSession::UrlChanged(int32_t tabId, const std::string& url) {
    if (common_ == nullptr || url.empty()) return {};
    std::optional<TTabData> record = records_.FindTab(tabId);
    // A missing record, a record never titled (empty Url) or an unchanged address leaves
    // everything as it is.
    if (!record || record->Url.empty() || record->Url == url) return {};
    record->Url = url;
    records_.SaveTabData(*record);
    // A background tab's record follows the new address, but nothing shown changes.
    if (currentTab_ != tabId) return {};
    currentUrl_ = url;
    WindowUpdate update;
    update.address = url;
    return update;
}

void BrowserSession::TabReloading(int32_t tabId) { reloading_.insert(tabId); }

WindowUpdate BrowserSession::ShowTab(int32_t tabId) {
    currentTab_ = tabId;
    std::string url;
    std::string title;
    records_.GetTabPage(tabId, url, title);
    currentUrl_ = url;
    WindowUpdate update;
    update.address = url;
    update.pageTitle = title;
    update.currentTabChanged = true;
    return update;
}

WindowUpdate BrowserSession::TabActivated(int32_t tabId) {
    WindowUpdate shown = ShowTab(tabId);
    if (common_ != nullptr && hint_ != nullptr) hint_->PageShown(currentUrl_, common_->MyPid);
    return Merge(std::move(shown), RefreshCashbackState());
}

WindowUpdate BrowserSession::TabClosed(int32_t closed, std::optional<int32_t> neighbour) {
    // The current tab stays unless it is the one closed. Example: current 2, closed 5 gives 2;
    // current 5, closed 5, neighbour 4 gives 4; with no neighbour as well, no tab is left.
    const std::optional<int32_t> next =
        currentTab_ && *currentTab_ != closed ? currentTab_ : neighbour;
    if (!next) {
        currentTab_.reset();
        currentUrl_.clear();
        WindowUpdate update;
        update.address = std::string();
        update.noTabLeft = true;
        update.currentTabChanged = true;
        return update;
    }
    // The channel stays as the closed tab left it.
    WindowUpdate shown = ShowTab(*next);
    return Merge(std::move(shown), RefreshCashbackState());
}

WindowUpdate BrowserSession::RefreshCashbackState() {
    if (hint_ == nullptr) return {};
    const CashbackPaint paint = hint_->Refresh(records_, currentTab_);
    WindowUpdate update;
    update.searchTooltip = paint.searchTooltip;
    update.hintBar = paint.hintBar;
    return update;
}

WindowUpdate BrowserSession::ChannelSettled() {
    if (common_ == nullptr || hint_ == nullptr || !IsMarketplaceUrl(currentUrl_)) return {};
    hint_->PageShown(currentUrl_, common_->MyPid);
    return RefreshCashbackState();
}

CommandEffect BrowserSession::Run(const Action& action) {
    if (!action.run) return {};
    // The branded-search callback reads hint_ when it is called, not when the context is built,
    // and tells it whether any tab is current.
    ActionContext context{common_, currentTab_, [this]() -> std::optional<std::string> {
                              if (hint_ == nullptr) return std::nullopt;
                              return hint_->TakeBrandedSearch(currentTab_.has_value());
                          }};
    return action.run(context);
}

}  // namespace kelbo::shell
