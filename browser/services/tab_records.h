#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "browser/services/tab_data.h"

namespace kelbo {

// One record per tab the window opened, found by tab id; kept until the
// window ends, also after its tab closed. Used on the window's thread only:
// lookups hand their results back there before they are stored.
class TTabRecords {
  public:
    // Stores `value` under its tab id, replacing every text of an earlier record.
    void SaveTabData(const TTabData& value);
    bool TabExists(int32_t tabId) const;
    std::optional<TTabData> FindTab(int32_t tabId) const;
    // The record's address and title; both stay as they are without a record.
    void GetTabPage(int32_t tabId, std::string& url, std::string& title) const;
    // The record of the lowest tab id whose item id, trimmed, is `itemId` trimmed.
    std::optional<TTabData> FindTabByItemId(std::string_view itemId) const;
    bool IsItemKnown(std::string_view itemId) const;
    // Nothing without a record for `tabId`.
    void SetTabItem(int32_t tabId, const std::string& itemId, const std::string& price,
                    const std::string& cashback, const std::string& itemTitle);
    size_t TabCount() const { return records_.size(); }
    void Clear() { records_.clear(); }

  private:
    // Ordered by id: the ids count up as tabs open, so this is their order.
    std::map<int32_t, TTabData> records_;
};

}  // namespace kelbo
