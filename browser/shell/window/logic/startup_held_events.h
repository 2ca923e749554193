#pragma once

#include <functional>
#include <vector>

namespace kelbo::shell {

// Events of the first page while it loads unseen during the version check.
// Until its tab exists they wait, so the tab's record and its lookups follow
// the tab's opening as for every other page; a page dropped for an update
// never delivers them.
class HeldEvents {
  public:
    // Held until Release; run at once after it; never after Drop.
    void Post(std::function<void()> event);
    // The held events run in the order they came.
    void Release();
    void Drop();

    bool Holding() const { return state_ == State::Holding; }

  private:
    enum class State { Holding, Released, Dropped };
    State state_ = State::Holding;
    bool releasing_ = false;
    std::vector<std::function<void()>> held_;
};

}  // namespace kelbo::shell
