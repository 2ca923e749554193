#include "browser/cashback/commission_lookup.h"

#include <thread>

#include "browser/cashback/convert_request.h"
#include "browser/services/tcommon.h"
#include "common/http.h"
#include "common/log.h"

namespace kelbo {
namespace {

std::atomic<int> running{0};

// Counts a worker from its start to the end of its thread.
struct RunningWorker {
    RunningWorker() { ++running; }
    ~RunningWorker() { --running; }
    RunningWorker(const RunningWorker&) = delete;
    RunningWorker& operator=(const RunningWorker&) = delete;
};

}  // namespace

bool CommissionMailbox::Deliver(int32_t tabId, std::vector<ItemStore> stores) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    poster_(tabId, std::move(stores));
    return true;
}

void CommissionMailbox::Close() {
    // Waits for a delivery under way: once this returns the poster is never called again.
    std::lock_guard lock(mutex_);
    closed_ = true;
}

std::vector<ItemStore> TGetCommission::FetchAndParse(const std::string& requestUrl, float shopFan,
                                                     const std::function<bool()>& keepGoing) {
    try {
        http::Options options;
        options.connectTimeoutMs = 5000;
        options.stallTimeoutMs = 15000;
        options.totalTimeoutMs = 30000;  // a dead gateway never keeps a thread for ever
        options.maxBodyBytes = http::kMaxCommissionAnswerBytes;
        if (keepGoing) options.progress = [&keepGoing](uint64_t, uint64_t) { return keepGoing(); };
        // The URL holds the timestamp's blank and the nick's raw UTF-8 bytes, as
        // they were signed. http::Get percent-encodes exactly the bytes <= 0x20
        // and >= 0x7F and leaves the rest alone, so the gateway decodes the very
        // values of the sign.
        http::Response response = http::Get(requestUrl, options);
        return ParseCommissionAnswer(response.body, shopFan);
    } catch (const std::exception& error) {
        // Unreachable, HTTP error, abandoned: nothing stored, the window still refreshes.
        log::Info(log::Area::Cashback, std::string("lookup without result: ") + error.what());
        return {};
    }
}

void TGetCommission::Start(std::string requestUrl, int32_t tabId, float shopFan,
                           std::shared_ptr<CommissionMailbox> mailbox) {
    auto worker = std::make_unique<RunningWorker>();
    std::thread([url = std::move(requestUrl), tabId, shopFan, mailbox = std::move(mailbox),
                 worker = std::move(worker)] {
        std::vector<ItemStore> stores =
            FetchAndParse(url, shopFan, [&mailbox] { return !mailbox->IsClosed(); });
        mailbox->Deliver(tabId, std::move(stores));
    }).detach();
}

int TGetCommission::Running() { return running.load(); }

bool RequestCommission(TCommon& common, std::string_view url, int32_t tabId,
                       const std::shared_ptr<CommissionMailbox>& mailbox) {
    const std::string itemId = CommissionItemFor(common, url);
    if (itemId.empty()) return false;
    try {
        TGetCommission::Start(BuildConvertUrl(common, itemId), tabId, common.ShopFan, mailbox);
        return true;
    } catch (const std::exception& error) {
        // No thread to be had: this page simply gets no lookup.
        log::Warning(log::Area::Cashback, std::string("lookup not started: ") + error.what());
        return false;
    }
}

void StoreCommission(TCommon& common, int32_t tabId, const std::vector<ItemStore>& stores) {
    for (const ItemStore& store : stores) {
        common.SetTabItem(tabId, store.itemId, store.price, store.cashback, store.itemTitle);
    }
}

}  // namespace kelbo
