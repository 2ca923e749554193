#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelbo {

// One store into a tab's record, in SetTabItem's order of fields.
struct ItemStore {
    std::string itemId;
    std::string price;
    std::string cashback;
    std::string itemTitle;

    bool operator==(const ItemStore&) const = default;
};

// Reads the gateway's answer to taobao.taobaoke.items.convert: one store per
// "taobaoke_item" (the scratch record is not emptied between items), or the
// no-item store ("0", "0", "0", "") when the document element has no child at
// all. A body that is not XML, or an element that cannot be read as text
// (several children, a child element), ends the reading: stores made before
// it are kept. Comments and processing instructions are child nodes. A body
// declared encoding="GBK" (or GB2312, GB18030) is read as GBK. Texts come back
// in GBK; the commission becomes the cashback.
// The gateway answers at most 40 items a request; reading stops after this many.
inline constexpr size_t kMaxAnswerItems = 100;

std::vector<ItemStore> ParseCommissionAnswer(const std::string& body, float shopFan);

}  // namespace kelbo
