#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "browser/cashback/commission_answer.h"
#include "browser/services/affiliate_keys.h"
#include "common/mailbox.h"

namespace kelbo {

class TCommon;
class TTabRecords;

// Where lookups hand their results: (tab id, the stores of its answer). The
// main window owns it, posts results to its own thread, and closes it when it
// goes.
class CommissionMailbox : public Mailbox<int32_t, std::vector<ItemStore>> {
  public:
    using Mailbox::Mailbox;
};

// One lookup's work and the counts of lookups in the whole process.
class TGetCommission {
  public:
    // The body of one lookup, run on a worker's thread (public for tests).
    // `keepGoing` is asked while the fetch waits; false abandons it.
    static std::vector<ItemStore> FetchAndParse(const std::string& requestUrl, float shopFan,
                                                const std::function<bool()>& keepGoing = {});

    // Lookups being fetched or delivered now (tests and benchmarks).
    static int Running();
    // Lookups waiting for a free worker.
    static int Queued();
    // Worker threads alive.
    static int Threads();
};

// A small, fixed number of worker threads that run lookups in the order they
// come; the rest wait in a queue. Each lookup fetches and reads its answer,
// then delivers the stores (none after any failure) to the mailbox. Going
// away drops what is queued, cuts fetches under way short and waits for no
// thread: the workers end by themselves.
class CommissionPool {
  public:
    static constexpr size_t kWorkers = 4;

    explicit CommissionPool(std::shared_ptr<CommissionMailbox> mailbox, size_t workers = kWorkers);
    ~CommissionPool();
    CommissionPool(const CommissionPool&) = delete;
    CommissionPool& operator=(const CommissionPool&) = delete;

    // False when no worker could be had at all.
    bool Submit(std::string requestUrl, int32_t tabId, float shopFan);
    // The tab has closed: its lookups still queued are never sent.
    void DropTab(int32_t tabId);

  private:
    struct Shared;
    static void Work(const std::shared_ptr<Shared>& shared);
    std::shared_ptr<Shared> shared_;
};

// The window's lookups. A request needs the configuration's keys and share,
// so requests made while the configuration is still on its way are held (the
// tab and item) and built once it has settled; after that they go straight
// to the pool.
class CommissionRequests {
  public:
    explicit CommissionRequests(std::shared_ptr<CommissionMailbox> mailbox,
                                size_t workers = CommissionPool::kWorkers);

    // Start-up: hold requests until ConfigurationSettled.
    void AwaitConfiguration() { awaitingConfiguration_ = true; }
    // Builds and submits the held requests, in the order they came.
    void ConfigurationSettled(const TCommon& common);

    // One lookup for the page's item when CommissionItemFor gives one for the
    // window's `records`, tagged with the tab. True when it was submitted or held.
    bool Request(const TCommon& common, const TTabRecords& records, std::string_view url,
                 int32_t tabId);
    // The same for an item id already cut from its address.
    bool RequestItem(const TCommon& common, const TTabRecords& records, std::string itemId,
                     int32_t tabId);
    void TabClosed(int32_t tabId);

    size_t Held() const { return held_.size(); }

  private:
    struct HeldRequest {
        std::string itemId;
        int32_t tabId;
    };
    bool Submit(const TCommon& common, const std::string& itemId, int32_t tabId);

    CommissionPool pool_;
    TAffiliateKeys keys_;
    bool awaitingConfiguration_ = false;
    std::vector<HeldRequest> held_;
};

// A lookup's stores into its tab's record, in order: the last one wins.
void StoreCommission(TTabRecords& records, int32_t tabId, const std::vector<ItemStore>& stores);

}  // namespace kelbo
