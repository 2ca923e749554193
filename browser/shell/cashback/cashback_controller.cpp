#include "browser/shell/cashback/cashback_controller.h"

#include "browser/cashback/commission_lookup.h"
#include "browser/cashback/convert_request.h"
#include "browser/services/tab_records.h"
#include "browser/services/tcommon.h"

namespace kelbo::shell {

TCashbackController::TCashbackController(std::function<const TCommon*()> settings,
                                         TTabRecords& records,
                                         std::function<std::optional<int32_t>()> currentTab,
                                         QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      records_(records),
      currentTab_(std::move(currentTab)),
      // A page's load titles it up to three times (its address, its own
      // title, a late one), and each clears what the lookup before found.
      lookups_(
          kLookupInterval,
          [this](int32_t tabId, const std::string& itemId) { Send(tabId, itemId); }, 3) {
    // The poster runs on a worker's thread, and only while the mailbox is
    // open. The queued call carries the stores to this thread; if this object
    // goes first, Qt drops the call with it.
    mailbox_ =
        std::make_shared<CommissionMailbox>([this](int32_t tabId, std::vector<ItemStore> stores) {
            QMetaObject::invokeMethod(
                this, [this, tabId, stores = std::move(stores)] { Ready(tabId, stores); },
                Qt::QueuedConnection);
        });
    requests_ = std::make_unique<CommissionRequests>(mailbox_);
}

TCashbackController::~TCashbackController() { Close(); }

void TCashbackController::AwaitConfiguration() { requests_->AwaitConfiguration(); }

void TCashbackController::ConfigurationSettled() {
    if (const TCommon* common = settings_()) requests_->ConfigurationSettled(*common);
}

void TCashbackController::ItemShown(const std::string& itemId, int32_t tabId) {
    const TCommon* common = settings_();
    // An item known already, or none, takes no turn of the tab's.
    if (!requests_ || common == nullptr || CommissionItemId(records_, itemId).empty()) return;
    lookups_.Offer(tabId, itemId);
}

void TCashbackController::Send(int32_t tabId, const std::string& itemId) {
    const TCommon* common = settings_();
    // Another tab may have looked the item up while this one waited.
    if (requests_ && common != nullptr && requests_->RequestItem(*common, records_, itemId, tabId))
        ++sent_;
}

void TCashbackController::Ready(int32_t tabId, const std::vector<ItemStore>& stores) {
    StoreCommission(records_, tabId, stores);
    const CashbackPaint paint = hint_.Refresh(records_, currentTab_());
    if (paint_) paint_(paint);
}

std::vector<HintSegment> TCashbackController::HintBarSegments(int width,
                                                              const MeasureHint& measure) const {
    // A bar shows only after a title change, and those need the settings.
    if (settings_() == nullptr) return {};
    return hint_.Segments(records_, width, measure);
}

void TCashbackController::TabClosed(int32_t tabId) {
    lookups_.Forget(tabId);
    if (requests_) requests_->TabClosed(tabId);
}

void TCashbackController::Close() {
    if (mailbox_) mailbox_->Close();
    requests_.reset();
    lookups_.Stop();
}

}  // namespace kelbo::shell
