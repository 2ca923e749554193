#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "browser/cashback/commission_answer.h"

namespace kelbo {

class TCommon;

// Where lookup workers hand their results. The main window owns it, posts
// results to its own thread, and closes it when it goes: after Close()
// returns no worker delivers any more, and nobody waits for a worker.
class CommissionMailbox {
  public:
    using Poster = std::function<void(int32_t tabId, std::vector<ItemStore> stores)>;
    explicit CommissionMailbox(Poster poster) : poster_(std::move(poster)) {}

    // Called by a worker; false once the mailbox is closed.
    bool Deliver(int32_t tabId, std::vector<ItemStore> stores);
    void Close();
    // Workers still fetching give up once this is true.
    bool IsClosed() const { return closed_.load(); }

  private:
    std::mutex mutex_;
    Poster poster_;
    std::atomic<bool> closed_{false};
};

// One lookup: fetches the signed request URL and reads the answer on a thread
// of its own, then delivers the stores (none after any failure) to the
// mailbox. The thread is detached and frees everything itself; a closed
// mailbox cuts its fetch short.
class TGetCommission {
  public:
    static void Start(std::string requestUrl, int32_t tabId, float shopFan,
                      std::shared_ptr<CommissionMailbox> mailbox);

    // The body of one lookup, run on the worker's thread (public for tests).
    // `keepGoing` is asked while the fetch waits; false abandons it.
    static std::vector<ItemStore> FetchAndParse(const std::string& requestUrl, float shopFan,
                                                const std::function<bool()>& keepGoing = {});

    // Workers whose thread has not ended yet (tests and benchmarks).
    static int Running();
};

// The window's side of a title change: starts one lookup for the page's item
// when CommissionItemFor gives one, tagged with the tab. True when started.
bool RequestCommission(TCommon& common, std::string_view url, int32_t tabId,
                       const std::shared_ptr<CommissionMailbox>& mailbox);

// A lookup's stores into its tab's record, in order: the last one wins.
void StoreCommission(TCommon& common, int32_t tabId, const std::vector<ItemStore>& stores);

}  // namespace kelbo
