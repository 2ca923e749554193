#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/shell/core/logic/design.h"

namespace kelbo {
class TCommon;
}

namespace kelbo::shell {

// What an action asks of the window.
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

// Where the window puts an action.
enum class Place {
    Toolbar,      // first toolbar row
    ShortcutRow,  // second toolbar row, with a small glyph
    MainMenu,     // Pop_Main
    ShareMenu,    // Pop_Fenxiang
    KeysOnly,     // no control: only its key sequences
};

// What a handler acts on: the settings (null until read), the current tab
// (none without tabs), and the branded search's address for the hint's
// keyword, used up when taken.
struct ActionContext {
    const TCommon* common = nullptr;
    std::optional<int32_t> tab;
    std::function<std::optional<std::string>()> takeBrandedSearch;
};

// One user action, registered once by the feature it belongs to: the window
// builds its button, menu item and key sequences from the row and runs
// `run` when any of them is used.
struct Action {
    std::string id;  // the control's object name
    Place place = Place::Toolbar;
    std::string skin;     // buttons: the skin element (artwork) the style sheet draws
    std::string picture;  // the icon's artwork, ":/skin/NAME.png"; empty: none
    Bounds bounds;        // buttons: design bounds on the toolbar
    // Buttons that keep their distance to the window's right edge: laid out in
    // the order registered, this many pixels after the control before them in
    // their row (negative: over it, as the artwork wants). None: the button
    // stays where it was designed.
    std::optional<int> rightEdgeGap;
    std::string caption;  // UTF-8; a menu row without one is a separator
    std::string hint;     // UTF-8 tooltip
    // What a screen reader says for the control (UTF-8) where neither its
    // caption nor its hint says it, and what it does where that helps.
    std::string accessibleName;
    std::string accessibleDescription;
    std::vector<std::string> keys;  // key sequences in Qt's portable text
    bool visible = true;
    bool enabled = true;
    // Menu rows: a choice ticked on or off; the feature keeps its state.
    bool checkable = false;
    // Widget work a Qt-side feature does itself; pure decisions answer with
    // an effect for the window. Empty: does nothing.
    std::function<CommandEffect(ActionContext&)> run;
};

// An action that does its widget work itself and asks nothing of the window.
Action WidgetAction(std::string id, std::vector<std::string> keys, std::function<void()> run,
                    Place place = Place::KeysOnly, std::string caption = {});

// The Chinese name a screen reader gives the action's control: its own
// name, else its hint, else its caption without the menu's "(&X)".
std::string AccessibleName(const Action& action);

// The window's actions in the order they were registered, which is the order
// of the buttons and menu rows.
class ActionRegistry {
  public:
    // An id or a key sequence registered before is a programming error:
    // throws std::logic_error.
    void Add(Action action);
    const std::deque<Action>& All() const { return actions_; }
    // The action `id`, or null; stays valid while the registry lives.
    const Action* Find(std::string_view id) const;

  private:
    std::deque<Action> actions_;
};

}  // namespace kelbo::shell
