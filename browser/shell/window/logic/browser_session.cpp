#include "browser/shell/window/logic/browser_session.h"

#include "browser/cashback/commission_lookup.h"
#include "browser/cashback/item_id.h"
#include "browser/services/tcommon.h"
#include "browser/shell/tabs/logic/tab_events.h"

namespace kelbo::shell {
namespace {

// A finished update from `ShowTab` with the cashback status laid over it.
WindowUpdate Merge(WindowUpdate shown, const WindowUpdate& refreshed) {
    shown.searchTooltip = refreshed.searchTooltip;
    shown.hintBar = refreshed.hintBar;
    return shown;
}

}  // namespace

void BrowserSession::Reset() {
    HintText.clear();
    SearchKeyword.clear();
    HintItemId.clear();
    CurrentUrl.clear();
    InChannel = false;
    UrlHistory.clear();
}

WindowUpdate BrowserSession::TabOpening(const std::string& address) {
    CurrentUrl = address;
    WindowUpdate update;
    update.address = address;
    return update;
}

bool BrowserSession::RegisterTab() {
    if (common_ == nullptr) return false;
    TTabData record;
    record.TabId = TabCounter;
    common_->SaveTabData(record);
    return true;
}

void BrowserSession::TabShown(int32_t tabId) {
    currentTab_ = tabId;
    ++TabCounter;
}

WindowUpdate BrowserSession::TitleChanged(int32_t tabId, const std::string& url,
                                          const std::string& title) {
    if (common_ == nullptr || !SaveTitleRecord(*common_, tabId, url, title)) return {};
    // Also for a tab in the background: the window follows the page that titled last.
    WindowUpdate update;
    update.address = url;
    CurrentUrl = url;
    const MarketplaceState market = DecideMarketplace(url, common_->MyPid);
    HintBarUpdate bar{tabId, market.marketplace, false};
    if (market.marketplace) {
        if (startLookup_) startLookup_(url, tabId);
        CopyKnownItem(*common_, tabId, url);
        InChannel = market.inChannel;
        HintItemId = market.hintItemId;
        bar.repaint = true;
    }
    update.hintBar = bar;
    update.pageTitle = title;
    update.tabTitle = WindowUpdate::TabTitle{tabId, title};
    return update;
}

WindowUpdate BrowserSession::ShowTab(int32_t tabId) {
    currentTab_ = tabId;
    std::string url;
    std::string title;
    if (common_ != nullptr) common_->GetTabPage(tabId, url, title);
    CurrentUrl = url;
    WindowUpdate update;
    update.address = url;
    update.pageTitle = title;
    return update;
}

WindowUpdate BrowserSession::TabActivated(int32_t tabId) {
    WindowUpdate shown = ShowTab(tabId);
    // Another page keeps the channel of the last product page.
    if (common_ != nullptr && IsMarketplaceUrl(CurrentUrl)) {
        InChannel = DecideMarketplace(CurrentUrl, common_->MyPid).inChannel;
    }
    return Merge(std::move(shown), RefreshCashbackState());
}

WindowUpdate BrowserSession::TabClosed(std::optional<int32_t> active) {
    if (!active) {
        currentTab_.reset();
        CurrentUrl.clear();
        WindowUpdate update;
        update.address = std::string();
        update.noTabLeft = true;
        return update;
    }
    // The channel stays as the closed tab left it.
    WindowUpdate shown = ShowTab(*active);
    return Merge(std::move(shown), RefreshCashbackState());
}

WindowUpdate BrowserSession::CommissionReady(int32_t tabId, const std::vector<ItemStore>& stores) {
    if (common_ != nullptr) StoreCommission(*common_, tabId, stores);
    return RefreshCashbackState();
}

WindowUpdate BrowserSession::RefreshCashbackState() {
    if (!currentTab_ || common_ == nullptr) return {};
    const std::optional<TTabData> record = common_->FindTab(*currentTab_);
    if (!record) return {};
    const CashbackStatus status = DecideCashbackStatus(*record, SearchKeyword);
    HintText = status.HintText;
    HintItemId = status.HintItemId;
    SearchKeyword = status.SearchKeyword;
    WindowUpdate update;
    update.searchTooltip = HintText;
    update.hintBar = HintBarUpdate{*currentTab_, std::nullopt, true};
    return update;
}

CommandEffect BrowserSession::Run(const Action& action) {
    if (!action.run) return {};
    ActionContext context{*this, currentTab_};
    return action.run(context);
}

std::vector<HintSegment> BrowserSession::HintBarSegments(int width,
                                                         const MeasureHint& measure) const {
    // A bar shows only after a title change, and those need the settings.
    if (common_ == nullptr) return {};
    return PlanHintBar(InChannel, HintItemId, *common_, width, measure);
}

}  // namespace kelbo::shell
