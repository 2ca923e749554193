/*
 * Turns a page address and the item id cut from it into a tab's cashback hint state, and updates
 * the tab records when a title changes or when a page shows an item another tab already looked up.
 * DecideMarketplace relies on InChannel, which is a plain substring test for the affiliate id. The
 * two record helpers read and write only through TTabRecords.
 */
#include "browser/shell/cashback/logic/marketplace_page.h"

#include "browser/cashback/item_id.h"
#include "common/text.h"

namespace kelbo::shell {

MarketplaceState DecideMarketplace(std::string_view url, std::string_view itemId,
                                   std::string_view myPid) {
    MarketplaceState state;
    state.marketplace = IsMarketplaceUrl(url);
    state.inChannel = InChannel(url, myPid);
    // The hint item is set only inside the channel; outside it the field stays empty.
    if (state.inChannel) state.hintItemId = Trim(std::string(itemId));
    return state;
}

bool InChannel(std::string_view url, std::string_view myPid) {
    // An empty id would be found in every address, because find of an empty view returns 0, so it
    // is ruled out first.
    return !myPid.empty() && url.find(myPid) != std::string_view::npos;
}

bool SaveTitleRecord(TTabRecords& records, int32_t tabId, const std::string& url,
                     const std::string& title) {
    if (Trim(title).empty()) return false;
    TTabData record;
    record.TabId = tabId;
    record.Url = url;
    record.Title = title;
    records.SaveTabData(record);
    return true;
}

void CopyKnownItem(TTabRecords& records, int32_t tabId, const std::string& item) {
    if (!records.IsItemKnown(item)) return;
    auto known = records.FindTabByItemId(item);
    auto own = records.FindTab(tabId);
    // Nothing is copied when either record is missing or when the known item is this same tab's.
    if (!known || !own || known->TabId == tabId) return;
    own->ItemId = known->ItemId;
    own->Price = known->Price;
    own->Cashback = known->Cashback;
    own->ItemTitle = known->ItemTitle;
    records.SaveTabData(*own);
}

}  // namespace kelbo::shell
