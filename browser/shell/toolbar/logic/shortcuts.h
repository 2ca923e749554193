#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

// The window's keyboard shortcuts and the decisions behind them.
namespace kelbo::shell {

enum class ShortcutAction {
    NewTab,
    CloseTab,
    ReopenClosedTab,
    FocusAddress,
    Reload,
    Back,
    Forward,
    NextTab,
    PreviousTab,
    SelectTab,  // by `number`: 1 to 8 that tab, 9 the last
    Stop,       // also closes the find bar
    Downloads,
    Find,
    ZoomIn,
    ZoomOut,
    ZoomReset,
    FullScreen,
    Print,
    SavePdf,
};

struct ShortcutBinding {
    ShortcutAction action;
    std::vector<std::string> keys;  // Qt's portable key text
    int number = 0;                 // SelectTab's tab number
};

// Every shortcut of the window, each action once.
const std::vector<ShortcutBinding>& WindowShortcuts();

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
