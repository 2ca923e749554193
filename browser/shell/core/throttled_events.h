/*
 * Drives PerTabThrottle from a single-shot Qt timer on this thread. Offer hands an event to take
 * at once when the throttle allows it; otherwise TakeDue arms the timer for the earliest waiting
 * event. Each timeout takes everything due and arms the timer again for the next one. The timer
 * has no Qt parent and lives in a unique_ptr, so it is destroyed with this object.
 */
#pragma once

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "browser/shell/core/logic/per_tab_throttle.h"

namespace kelbo::shell {

// A PerTabThrottle on this thread's event loop: an event goes to `take` at
// once, or, when it had to wait, once its tab's turn has come.
template <typename Payload>
class ThrottledEvents {
  public:
    using Take = std::function<void(int32_t tabId, const Payload& payload)>;
    using Clock = typename PerTabThrottle<Payload>::Clock;

    ThrottledEvents(std::chrono::milliseconds interval, Take take, int burst = 1)
        : interval_(interval),
          burst_(burst),
          throttle_(interval, burst),
          take_(std::move(take)),
          timer_(std::make_unique<QTimer>()) {
        timer_->setSingleShot(true);
        // The lambda captures this, so the object must stay where it is: copying is deleted below.
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { TakeDue(); });
    }
    ThrottledEvents(const ThrottledEvents&) = delete;
    ThrottledEvents& operator=(const ThrottledEvents&) = delete;

    void Offer(int32_t tabId, Payload payload) {
        if (auto now = throttle_.Offer(tabId, std::move(payload), Clock::now())) {
            take_(tabId, *now);
        } else if (!timer_->isActive()) {
            TakeDue();
        }
    }
    void Forget(int32_t tabId) { throttle_.Forget(tabId); }
    // Nothing waiting is taken any more.
    void Stop() {
        timer_->stop();
        // Replacing the throttle drops every waiting event and every tab's history, so the next
        // event of any tab goes through at once.
        throttle_ = PerTabThrottle<Payload>(interval_, burst_);
    }

  private:
    void TakeDue() {
        const typename Clock::time_point now = Clock::now();
        for (const auto& [tabId, payload] : throttle_.TakeDue(now)) take_(tabId, payload);
        if (const auto next = throttle_.NextDue()) {
            // The delay is rounded up so the timer never fires before the turn; for example 2.3 ms
            // left becomes 3 ms. It is clamped at zero when the turn has already passed.
            timer_->start(std::max(std::chrono::ceil<std::chrono::milliseconds>(*next - now),
                                   std::chrono::milliseconds(0)));
        }
    }

    std::chrono::milliseconds interval_;
    int burst_;
    PerTabThrottle<Payload> throttle_;
    Take take_;
    std::unique_ptr<QTimer> timer_;
};

}  // namespace kelbo::shell
