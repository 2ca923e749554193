#include "browser/shell/window/logic/startup_held_events.h"

#include <utility>

namespace kelbo::shell {

void HeldEvents::Post(std::function<void()> event) {
    switch (state_) {
        case State::Holding:
            held_.push_back(std::move(event));
            break;
        case State::Released:
            event();
            break;
        case State::Dropped:
            break;
    }
}

void HeldEvents::Release() {
    if (state_ != State::Holding || releasing_) return;
    // Still holding while they run: one that spins the event loop lets later
    // events in, and those queue behind the rest.
    releasing_ = true;
    for (size_t k = 0; k < held_.size(); ++k) {
        auto event = std::move(held_[k]);
        event();
    }
    releasing_ = false;
    held_.clear();
    if (state_ == State::Holding) state_ = State::Released;
}

void HeldEvents::Drop() {
    state_ = State::Dropped;
    held_.clear();
}

}  // namespace kelbo::shell
