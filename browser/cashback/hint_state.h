#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/services/tab_data.h"

namespace kelbo {

class TTabRecords;

// The window's cashback status: the search button's tooltip, the item the
// hint bar paints and the branded search's query (all GBK).
struct CashbackStatus {
    std::string HintText;
    std::string HintItemId;
    std::string SearchKeyword;

    bool operator==(const CashbackStatus&) const = default;
};

// What a refresh makes of the active tab's record. A record with a price
// (anything but empty or "0", so "0.00" counts) shows price and cashback;
// otherwise there is no cashback and no item. A non-empty item title becomes
// the keyword; without one the keyword stays `currentKeyword` when there is a
// price and goes empty when there is none.
CashbackStatus DecideCashbackStatus(const TTabData& record, std::string_view currentKeyword);

struct HintColour {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    bool operator==(const HintColour&) const = default;
};
inline constexpr HintColour kHintBlack{0, 0, 0};
inline constexpr HintColour kHintRed{255, 0, 0};
inline constexpr HintColour kHintGreen{0, 128, 0};

// One piece of text in the hint bar (GBK) and the top-left corner it is drawn at.
struct HintSegment {
    std::string text;
    bool bold = false;
    HintColour colour;
    int x = 0;
    int y = 0;

    bool operator==(const HintSegment&) const = default;
};

// Width in pixels of a GBK text in the bar's font, bold or regular.
using MeasureHint = std::function<int(const std::string& text, bool bold)>;

// Where the hint bar's text starts (right of the icon) and its top.
inline constexpr int kHintTextLeft = 26;
inline constexpr int kHintTextTop = 6;

// The cashback text for the item `hintItemId`, taken from the first record of
// any tab that holds it, with the right-aligned channel note, in a paint box
// `width` wide. Nothing without an item id or without such a record.
std::vector<HintSegment> CashbackHint(std::string_view hintItemId, const TTabRecords& records,
                                      int width, const MeasureHint& measure);

// The advice to search with the branded search.
std::vector<HintSegment> SearchAdvice(const MeasureHint& measure);

// What the bar paints: the cashback text while the page came through the
// service's affiliate link, the search advice otherwise.
std::vector<HintSegment> PlanHintBar(bool inChannel, std::string_view hintItemId,
                                     const TTabRecords& records, int width,
                                     const MeasureHint& measure);

}  // namespace kelbo
