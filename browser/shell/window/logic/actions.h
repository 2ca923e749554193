#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/shell/window/logic/design.h"

namespace kelbo::shell {

class BrowserSession;

// What a command asks of the window.
enum class EffectKind {
    None,
    OpenTab,   // `address` in a new active tab
    Navigate,  // `address` in the current tab
    Back,      // the current tab's history
    Forward,
    Reload,
    OpenExternally,  // `address` with the desktop's own handler
    PopupMenu,       // the menu named `target` at the pointer
    Recommend,       // the recommend dialog for the account `target`
    AskToBind,       // say that an account must be bound, then open `address`
};

struct CommandEffect {
    EffectKind kind = EffectKind::None;
    std::string address;  // GBK
    std::string target;

    bool operator==(const CommandEffect&) const = default;
};

// Where the window puts a command.
enum class Place {
    Toolbar,      // first toolbar row
    ShortcutRow,  // second toolbar row, with a small glyph
    MainMenu,     // Pop_Main
    ShareMenu,    // Pop_Fenxiang
};

// One command of the main window, registered once: the window builds its
// button or menu item from the row and runs `action` when it is used.
struct Command {
    std::string name;  // the control's object name
    Place place = Place::Toolbar;
    std::string skin;     // buttons: the skin element (artwork) the style sheet draws
    std::string picture;  // the icon's artwork, ":/skin/NAME.png"; empty: none
    Bounds bounds;        // buttons: design bounds on the toolbar
    std::string caption;  // UTF-8; a menu row without one is a separator
    std::string hint;     // UTF-8 tooltip
    std::string keys;     // a key sequence in Qt's portable text; empty: none
    bool visible = true;
    bool enabled = true;
    std::function<CommandEffect(BrowserSession&)> action;  // empty: does nothing
};

// Every command of the main window, in the order the window builds them.
const std::vector<Command>& WindowCommands();
// The row named `name`, or null.
const Command* FindCommand(std::string_view name);

}  // namespace kelbo::shell
