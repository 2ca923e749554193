#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

namespace kelbo {

// Where threads hand their results to an owner that may go before they end.
// The owner posts each delivery to its own thread and closes the mailbox when
// it goes: after Close() returns nothing is delivered any more, and nobody
// waits for a thread that is still busy.
template <class... Args>
class Mailbox {
  public:
    using Poster = std::function<void(Args...)>;
    explicit Mailbox(Poster poster) : poster_(std::move(poster)) {}

    // Called from any thread; false once the mailbox is closed.
    bool Deliver(Args... args) {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        poster_(std::move(args)...);
        return true;
    }
    // Waits for a delivery under way: once this returns the poster is never called again.
    void Close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    // Work still under way may give up once this is true.
    bool IsClosed() const { return closed_.load(); }

  private:
    std::mutex mutex_;
    Poster poster_;
    std::atomic<bool> closed_{false};
};

}  // namespace kelbo
