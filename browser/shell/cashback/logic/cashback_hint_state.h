#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "browser/cashback/hint_state.h"
#include "browser/shell/cashback/logic/marketplace_page.h"

namespace kelbo {
class TTabRecords;
}

namespace kelbo::shell {

// One tab's hint bar after an event.
struct HintBarUpdate {
    int32_t tabId = 0;
    std::optional<bool> visible;  // unset: stays as it is
    bool repaint = false;
};

// What the window paints of the cashback after an event (GBK); unset parts
// stay as they are.
struct CashbackPaint {
    std::optional<std::string> searchTooltip;
    std::optional<HintBarUpdate> hintBar;
};

// The window's cashback hint without any widget: whether the page came
// through the service's affiliate link, the item the bar paints, the search
// button's tooltip and the branded search's keyword.
class CashbackHintState {
  public:
    // Start-up: no hint.
    void Reset();

    // A marketplace page titled: its channel and item as decided from its address.
    void ProductTitled(const MarketplaceState& market);
    // A page became current: a marketplace address decides the channel again;
    // another page keeps the channel of the last product page.
    void PageShown(const std::string& url, const std::string& myPid);
    // The tab `currentTab`'s record into the hint; nothing without it.
    CashbackPaint Refresh(const TTabRecords& records, std::optional<int32_t> currentTab);

    // The branded search's address for the hint's keyword, once: the keyword
    // and the hint text are used up. None without a tab or a keyword, or in
    // the channel.
    std::optional<std::string> TakeBrandedSearch(bool hasTab);

    // What the current tab's hint bar paints, `width` pixels wide.
    std::vector<HintSegment> Segments(const TTabRecords& records, int width,
                                      const MeasureHint& measure) const;

    const std::string& HintItemId() const { return hintItemId_; }
    bool InChannel() const { return inChannel_; }
    const std::string& HintText() const { return hintText_; }
    const std::string& SearchKeyword() const { return searchKeyword_; }

    // State as an earlier event would have left it (tests).
    void SetSearchKeyword(std::string keyword) { searchKeyword_ = std::move(keyword); }
    void SetHintText(std::string text) { hintText_ = std::move(text); }
    void SetInChannel(bool inChannel) { inChannel_ = inChannel; }

  private:
    std::string hintItemId_;
    bool inChannel_ = false;
    std::string hintText_;
    std::string searchKeyword_;
};

}  // namespace kelbo::shell
