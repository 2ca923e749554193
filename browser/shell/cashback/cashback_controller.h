#pragma once

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/cashback/commission_answer.h"
#include "browser/shell/core/throttled_events.h"

namespace kelbo {
class TCommon;
class CommissionMailbox;
class CommissionRequests;
}  // namespace kelbo

namespace kelbo::shell {

// The window's commission lookups: it owns their requests and the mailbox
// their results come back through. A tab gets about one lookup a second at
// most (three at once when it was quiet), only its latest item waiting, so a
// page that rewrites its address with new items cannot flood the gateway
// with signed requests.
class TCashbackController : public QObject {
    Q_OBJECT
  public:
    using Ready = std::function<void(int32_t tabId, const std::vector<ItemStore>& stores)>;
    static constexpr std::chrono::milliseconds kLookupInterval{1000};

    // `settings`: the settings of the moment, null before them. `ready`: a
    // lookup's stores, on this object's thread, while it lives.
    TCashbackController(std::function<TCommon*()> settings, Ready ready, QObject* parent);
    ~TCashbackController() override;

    // Start-up: lookups wait for the configuration's keys and share.
    void AwaitConfiguration();
    void ConfigurationSettled();
    // Tab `tabId` shows a product page of `itemId`, as cut from its address.
    void ItemShown(const std::string& itemId, int32_t tabId);
    void TabClosed(int32_t tabId);
    // The window goes: nothing more is sent, no result reaches it.
    void Close();

    // Lookups sent or held for the configuration (benchmarks and tests).
    int Sent() const { return sent_; }

  private:
    void Send(int32_t tabId, const std::string& itemId);

    std::function<TCommon*()> settings_;
    std::shared_ptr<CommissionMailbox> mailbox_;
    std::unique_ptr<CommissionRequests> requests_;
    ThrottledEvents<std::string> lookups_;
    int sent_ = 0;
};

}  // namespace kelbo::shell
