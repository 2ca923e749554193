#pragma once

#include <string>
#include <string_view>

#include "browser/services/tab_records.h"

namespace kelbo::shell {

// What a page address means for the cashback hint of its tab.
struct MarketplaceState {
    bool marketplace = false;  // Taobao or Tmall page: the hint bar shows
    bool inChannel = false;    // the address carries the service's affiliate id
    std::string hintItemId;    // the item the bar paints while in the channel
};

// `itemId`: as GetItemId cut it from `url`. An empty affiliate id never matches.
MarketplaceState DecideMarketplace(std::string_view url, std::string_view itemId,
                                   std::string_view myPid);
bool InChannel(std::string_view url, std::string_view myPid);

// A title change of tab `tabId`: the record with address and title (which
// clears its item fields). Nothing for a title that is blank after trimming.
bool SaveTitleRecord(TTabRecords& records, int32_t tabId, const std::string& url,
                     const std::string& title);

// A page of item `itemId` (trimmed) that another tab (open or closed) already
// looked up gets that tab's item, price, cashback and item title at once.
void CopyKnownItem(TTabRecords& records, int32_t tabId, const std::string& itemId);

}  // namespace kelbo::shell
