#pragma once

#include <QObject>
#include <QPoint>
#include <functional>
#include <memory>

#include "browser/shell/tabs/logic/tab_commands.h"

class QMenu;

namespace kelbo::shell {

class TPageControl;
class TTabSheet;

// A tab's context menu: reload, duplicate, close it, the others or those to
// its right, reopen a closed tab.
class TTabMenu : public QObject {
    Q_OBJECT
  public:
    // What the window does for the menu.
    struct WindowCommands {
        std::function<void(TTabSheet*)> duplicate;
        std::function<void()> reopenClosed;
    };
    TTabMenu(TPageControl* tabs, WindowCommands commands);

    // The menu for the tab at `index`, its rows named as the commands; the
    // caller owns it.
    std::unique_ptr<QMenu> MenuFor(int index);
    void Run(TabCommand command, int index);

  private:
    void Show(int index, const QPoint& at);

    TPageControl* tabs_;
    WindowCommands commands_;
};

}  // namespace kelbo::shell
