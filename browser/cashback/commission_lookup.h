#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "browser/cashback/commission_answer.h"

namespace kelbo {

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

  private:
    std::mutex mutex_;
    Poster poster_;
    bool closed_ = false;
};

// One lookup: fetches the signed request URL and reads the answer on a thread
// of its own, then delivers the stores (none after any failure) to the
// mailbox. The thread is detached and frees everything itself.
class TGetCommission {
  public:
    static void Start(std::string requestUrl, int32_t tabId, float shopFan,
                      std::shared_ptr<CommissionMailbox> mailbox);

    // The body of one lookup, run on the worker's thread (public for tests).
    static std::vector<ItemStore> FetchAndParse(const std::string& requestUrl, float shopFan);
};

}  // namespace kelbo
