/*
 * Keeps the per-tab records in a map keyed by tab id. Saving a record replaces it whole, while
 * SetTabItem fills in only the item fields of a record that already exists. Lookups either copy a
 * record out or write into the caller's strings.
 */
#include "browser/services/tab_records.h"

#include "common/text.h"

namespace kelbo {

// operator[] inserts a new record or overwrites the existing one.
void TTabRecords::SaveTabData(const TTabData& value) { records_[value.TabId] = value; }

bool TTabRecords::TabExists(int32_t tabId) const { return records_.contains(tabId); }

std::optional<TTabData> TTabRecords::FindTab(int32_t tabId) const {
    const auto found = records_.find(tabId);
    if (found == records_.end()) return std::nullopt;
    return found->second;
}

void TTabRecords::GetTabPage(int32_t tabId, std::string& url, std::string& title) const {
    const auto found = records_.find(tabId);
    if (found == records_.end()) return;
    url = found->second.Url;
    title = found->second.Title;
}

std::optional<TTabData> TTabRecords::FindTabByItemId(std::string_view itemId) const {
    // Both sides are trimmed, so " 123 " matches "123", and an empty id matches a record whose
    // ItemId is blank; the map's ascending order makes the first match the lowest tab id.
    const std::string wanted = Trim(itemId);
    for (const auto& [id, record] : records_) {
        if (Trim(record.ItemId) == wanted) return record;
    }
    return std::nullopt;
}

bool TTabRecords::IsItemKnown(std::string_view itemId) const {
    return FindTabByItemId(itemId).has_value();
}

void TTabRecords::SetTabItem(int32_t tabId, const std::string& itemId, const std::string& price,
                             const std::string& cashback, const std::string& itemTitle) {
    const auto found = records_.find(tabId);
    // With no record for the tab, the item fields are dropped silently.
    if (found == records_.end()) return;
    TTabData& record = found->second;
    record.ItemId = itemId;
    record.Price = price;
    record.Cashback = cashback;
    record.ItemTitle = itemTitle;
}

}  // namespace kelbo
