#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace kelbo::shell {

// Hands requests to one worker thread, keeping only the newest: a request
// not yet taken is replaced by the next one, and an answer can tell whether
// it is still wanted (a newer request came meanwhile).
template <typename Request>
class LatestRequest {
  public:
    // Returns the request's number.
    uint64_t Post(Request request) {
        std::lock_guard lock(mutex_);
        pending_ = std::move(request);
        ++latest_;
        ready_.notify_one();
        return latest_;
    }

    // Waits for a request not yet taken; none once closed.
    std::optional<std::pair<uint64_t, Request>> Take() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return closed_ || pending_.has_value(); });
        if (closed_) return std::nullopt;
        auto taken = std::make_pair(latest_, std::move(*pending_));
        pending_.reset();
        return taken;
    }

    // Whether request `number` is still the newest one.
    bool IsLatest(uint64_t number) const {
        std::lock_guard lock(mutex_);
        return !closed_ && number == latest_;
    }

    void Close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        ready_.notify_all();
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::optional<Request> pending_;
    uint64_t latest_ = 0;
    bool closed_ = false;
};

}  // namespace kelbo::shell
