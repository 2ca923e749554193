/*
 * Keeps the cashback hint's four values between tab events and turns them into what the window
 * paints. Refresh recomputes the hint from the current tab's record, TakeBrandedSearch spends the
 * keyword once, and Segments plans the bar from the channel flag and the hint's item.
 */
#include "browser/shell/cashback/logic/cashback_hint_state.h"

#include "browser/cashback/item_id.h"
#include "browser/services/tab_records.h"
#include "browser/shell/toolbar/logic/site_addresses.h"

namespace kelbo::shell {

void CashbackHintState::Reset() {
    hintText_.clear();
    searchKeyword_.clear();
    hintItemId_.clear();
    inChannel_ = false;
}

void CashbackHintState::ProductTitled(const MarketplaceState& market) {
    inChannel_ = market.inChannel;
    hintItemId_ = market.hintItemId;
}

void CashbackHintState::PageShown(const std::string& url, const std::string& myPid) {
    // Pages off the marketplace leave inChannel_ as the last product page set it.
    if (IsMarketplaceUrl(url)) inChannel_ = shell::InChannel(url, myPid);
}

CashbackPaint CashbackHintState::Refresh(const TTabRecords& records,
                                         std::optional<int32_t> currentTab) {
    if (!currentTab) return {};
    const std::optional<TTabData> record = records.FindTab(*currentTab);
    if (!record) return {};
    // The keyword from before goes into the decision, and its result then replaces the hint text,
    // the hint's item and the keyword together.
    const CashbackStatus status = DecideCashbackStatus(*record, searchKeyword_);
    hintText_ = status.HintText;
    hintItemId_ = status.HintItemId;
    searchKeyword_ = status.SearchKeyword;
    // The tooltip is always set, to an empty text when there is no hint, and the bar is asked to
    // repaint while its visibility stays unset.
    return {hintText_, HintBarUpdate{*currentTab, std::nullopt, true}};
}

std::optional<std::string> CashbackHintState::TakeBrandedSearch(bool hasTab) {
    if (!hasTab) return std::nullopt;
    std::optional<std::string> address = SearchAddress(searchKeyword_, inChannel_);
    // Keyword and hint text are cleared only when an address comes back, so a call that yields
    // none leaves them for the next one.
    if (!address) return std::nullopt;
    // The tooltip keeps its text until the next hint sets it.
    searchKeyword_.clear();
    hintText_.clear();
    return address;
}

std::vector<HintSegment> CashbackHintState::Segments(const TTabRecords& records, int width,
                                                     const MeasureHint& measure) const {
    // Records are read at paint time, so the bar follows results that arrived after the last
    // Refresh.
    return PlanHintBar(inChannel_, hintItemId_, records, width, measure);
}

}  // namespace kelbo::shell
