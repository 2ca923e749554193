#pragma once

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/cashback/commission_answer.h"
#include "browser/shell/cashback/logic/cashback_hint_state.h"
#include "browser/shell/core/throttled_events.h"

namespace kelbo {
class TCommon;
class TTabRecords;
class CommissionMailbox;
class CommissionRequests;
}  // namespace kelbo

namespace kelbo::shell {

// The window's cashback: it owns the commission lookups, the mailbox their
// results come back through and the hint they make, and tells the window
// what to paint. A tab gets about one lookup a second at most (three at once
// when it was quiet), only its latest item waiting, so a page that rewrites
// its address with new items cannot flood the gateway with signed requests.
class TCashbackController : public QObject {
    Q_OBJECT
  public:
    using Paint = std::function<void(const CashbackPaint& paint)>;
    static constexpr std::chrono::milliseconds kLookupInterval{1000};

    // `settings`: the settings of the moment, null before them. `records`: the
    // window's tab records, which results go into. `currentTab`: the tab the
    // window shows, none without tabs.
    TCashbackController(std::function<const TCommon*()> settings, TTabRecords& records,
                        std::function<std::optional<int32_t>()> currentTab, QObject* parent);
    ~TCashbackController() override;

    // The window that paints what a lookup's result changes, on this object's
    // thread while it lives; until then results only go into the records.
    void PaintOn(Paint paint) { paint_ = std::move(paint); }
    // Start-up: lookups wait for the configuration's keys and share.
    void AwaitConfiguration();
    void ConfigurationSettled();
    // Tab `tabId` shows a product page of `itemId`, as cut from its address.
    void ItemShown(const std::string& itemId, int32_t tabId);
    void TabClosed(int32_t tabId);
    // The window goes: nothing more is sent, no result reaches it.
    void Close();

    // The hint the tabs' events keep current.
    CashbackHintState& Hint() { return hint_; }
    const CashbackHintState& Hint() const { return hint_; }
    // What the current tab's hint bar paints, `width` pixels wide.
    std::vector<HintSegment> HintBarSegments(int width, const MeasureHint& measure) const;

    // Lookups sent or held for the configuration (benchmarks and tests).
    int Sent() const { return sent_; }

  private:
    void Send(int32_t tabId, const std::string& itemId);
    void Ready(int32_t tabId, const std::vector<ItemStore>& stores);

    std::function<const TCommon*()> settings_;
    TTabRecords& records_;
    std::function<std::optional<int32_t>()> currentTab_;
    Paint paint_;
    CashbackHintState hint_;
    std::shared_ptr<CommissionMailbox> mailbox_;
    std::unique_ptr<CommissionRequests> requests_;
    ThrottledEvents<std::string> lookups_;
    int sent_ = 0;
};

}  // namespace kelbo::shell
