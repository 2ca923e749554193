/*
 * Runs commission lookups on detached worker threads and hands each result to a mailbox by tab id.
 * CommissionRequests turns a page address or item id into a signed convert URL, and either holds
 * it until the configuration settles or submits it. CommissionPool::Submit queues the job and
 * starts a thread when queued jobs outnumber idle workers and the limit allows. Each worker takes
 * jobs in order, fetches and parses them through FetchAndParse, and delivers the stores. Workers
 * co-own the pool's Shared block through shared_ptr, so it outlives the pool. The running, queued
 * and threads counters span every pool in the process.
 */
#include "browser/cashback/commission_lookup.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "browser/cashback/convert_request.h"
#include "browser/cashback/item_id.h"
#include "browser/services/tab_records.h"
#include "browser/services/tcommon.h"
#include "common/http.h"
#include "common/log.h"

namespace kelbo {
namespace {

// Process-wide totals over every pool, read by Running, Queued and Threads.
std::atomic<int> running{0};
std::atomic<int> queued{0};
std::atomic<int> threads{0};

struct Job {
    std::string requestUrl;
    int32_t tabId;
    float shopFan;
};

}  // namespace

// Kept alive by the pool and by each worker, so workers may still use it after the pool is gone.
// The mutex guards queue, workers and idle; closed is atomic because KeepGoing reads it from a
// fetch's progress callback without the lock.
struct CommissionPool::Shared {
    std::shared_ptr<CommissionMailbox> mailbox;
    size_t limit;
    std::mutex mutex;
    std::condition_variable work;
    std::deque<Job> queue;
    size_t workers = 0;
    size_t idle = 0;
    std::atomic<bool> closed{false};

    bool KeepGoing() const { return !closed.load() && !mailbox->IsClosed(); }
};

void CommissionPool::Work(const std::shared_ptr<Shared>& shared) {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(shared->mutex);
            // Submit compares idle with the queue length to decide whether another thread is
            // needed.
            ++shared->idle;
            shared->work.wait(lock, [&] { return shared->closed || !shared->queue.empty(); });
            --shared->idle;
            // Closing wins even if jobs remain, though the destructor has already cleared the
            // queue.
            if (shared->closed) {
                --shared->workers;
                --threads;
                return;
            }
            job = std::move(shared->queue.front());
            shared->queue.pop_front();
            --queued;
            ++running;
        }
        std::vector<ItemStore> stores = TGetCommission::FetchAndParse(
            job.requestUrl, job.shopFan, [&shared] { return shared->KeepGoing(); });
        // An empty list after a failure is delivered too.
        shared->mailbox->Deliver(job.tabId, std::move(stores));
        --running;
    }
}

std::vector<ItemStore> TGetCommission::FetchAndParse(const std::string& requestUrl, float shopFan,
                                                     const std::function<bool()>& keepGoing) {
    try {
        http::Options options;
        options.connectTimeoutMs = 5000;
        options.stallTimeoutMs = 15000;
        options.totalTimeoutMs = 30000;  // a dead gateway never keeps a worker for ever
        options.maxBodyBytes = http::kMaxCommissionAnswerBytes;
        // While the transfer runs, the callback turns false once the pool or the mailbox has
        // closed.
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

int TGetCommission::Running() { return running.load(); }
int TGetCommission::Queued() { return queued.load(); }
int TGetCommission::Threads() { return threads.load(); }

CommissionPool::CommissionPool(std::shared_ptr<CommissionMailbox> mailbox, size_t workers)
    : shared_(std::make_shared<Shared>()) {
    shared_->mailbox = std::move(mailbox);
    // A worker count of 0 still allows one worker.
    shared_->limit = std::max<size_t>(workers, 1);
}

CommissionPool::~CommissionPool() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->closed = true;
        // Jobs that never ran come off the process-wide count. Fetches already under way see
        // closed through KeepGoing and are cut short.
        queued -= static_cast<int>(shared_->queue.size());
        shared_->queue.clear();
    }
    // Wakes every idle worker so that each sees closed and ends; nothing is joined.
    shared_->work.notify_all();
}

bool CommissionPool::Submit(std::string requestUrl, int32_t tabId, float shopFan) {
    std::lock_guard lock(shared_->mutex);
    shared_->queue.push_back({std::move(requestUrl), tabId, shopFan});
    ++queued;
    // With 1 idle worker and 2 queued jobs, 1 < 2 starts a thread if the limit allows. With 1 idle
    // and 1 queued, the idle worker is only woken.
    if (shared_->idle < shared_->queue.size() && shared_->workers < shared_->limit) {
        try {
            std::thread(&CommissionPool::Work, shared_).detach();
            ++shared_->workers;
            ++threads;
        } catch (const std::system_error&) {
            // If some worker already exists, the job stays queued for it and true is still
            // returned.
            if (shared_->workers == 0) {  // nobody to run it: this page gets no lookup
                shared_->queue.pop_back();
                --queued;
                return false;
            }
        }
    }
    // A new thread would find the job on its own; this wakes an idle worker if there is one.
    shared_->work.notify_one();
    return true;
}

void CommissionPool::DropTab(int32_t tabId) {
    std::lock_guard lock(shared_->mutex);
    const auto dropped =
        std::erase_if(shared_->queue, [tabId](const Job& job) { return job.tabId == tabId; });
    // Only queued jobs go; one already being fetched still delivers for the closed tab's id.
    queued -= static_cast<int>(dropped);
}

CommissionRequests::CommissionRequests(std::shared_ptr<CommissionMailbox> mailbox, size_t workers)
    : pool_(std::move(mailbox), workers) {}

void CommissionRequests::ConfigurationSettled(const TCommon& common) {
    awaitingConfiguration_ = false;
    // Taken out before submitting; clear makes the moved-from vector surely empty.
    std::vector<HeldRequest> held = std::move(held_);
    held_.clear();
    for (const HeldRequest& request : held) Submit(common, request.itemId, request.tabId);
}

bool CommissionRequests::Request(const TCommon& common, const TTabRecords& records,
                                 std::string_view url, int32_t tabId) {
    return RequestItem(common, records, GetItemId(url), tabId);
}

bool CommissionRequests::RequestItem(const TCommon& common, const TTabRecords& records,
                                     std::string itemId, int32_t tabId) {
    // CommissionItemId decides against the window's records; an empty result means no lookup and
    // false.
    itemId = CommissionItemId(records, std::move(itemId));
    if (itemId.empty()) return false;
    if (awaitingConfiguration_) {
        held_.push_back({std::move(itemId), tabId});
        // True although nothing has been submitted yet; the request is built with the settled
        // configuration.
        return true;
    }
    return Submit(common, itemId, tabId);
}

void CommissionRequests::TabClosed(int32_t tabId) {
    std::erase_if(held_, [tabId](const HeldRequest& request) { return request.tabId == tabId; });
    // Both the requests held here and the jobs still queued in the pool are dropped.
    pool_.DropTab(tabId);
}

bool CommissionRequests::Submit(const TCommon& common, const std::string& itemId, int32_t tabId) {
    try {
        // The URL is built with keys_ and the configuration's ShopFan as they stand now;
        // BuildConvertUrl may throw.
        return pool_.Submit(BuildConvertUrl(common, keys_, itemId), tabId, common.ShopFan);
    } catch (const std::exception& error) {
        // A request that cannot be built: this page simply gets no lookup.
        log::Warning(log::Area::Cashback, std::string("lookup not started: ") + error.what());
        return false;
    }
}

void StoreCommission(TTabRecords& records, int32_t tabId, const std::vector<ItemStore>& stores) {
    for (const ItemStore& store : stores) {
        records.SetTabItem(tabId, store.itemId, store.price, store.cashback, store.itemTitle);
    }
}

}  // namespace kelbo
