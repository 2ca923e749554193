#pragma once

#include <deque>
#include <optional>
#include <string>

// The decisions behind the tab shortcuts.
namespace kelbo::shell {

// The tab index Ctrl+number selects among `count` tabs; none when there is
// no such tab.
std::optional<int> TabForNumber(int number, int count);

// The tab `step` away from `current`, wrapping around; none without tabs.
std::optional<int> CycleTab(int current, int step, int count);

// Addresses of closed tabs, newest last, for reopening; blank tabs are not kept.
class ClosedTabs {
  public:
    void Push(const std::string& url);
    std::optional<std::string> Pop();
    size_t Size() const { return urls_.size(); }

  private:
    std::deque<std::string> urls_;
};

}  // namespace kelbo::shell
