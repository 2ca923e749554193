/*
 * Keeps the window's actions in registration order and builds the common kind that does its own
 * widget work. Add rejects a repeated id and any key sequence another action already holds, so
 * each id and each key sequence belongs to one action.
 */
#include "browser/shell/core/logic/actions.h"

#include <stdexcept>

namespace kelbo::shell {

void ActionRegistry::Add(Action action) {
    // The id is checked first, so a repeated id is reported as such even when its keys also clash.
    if (Find(action.id) != nullptr) throw std::logic_error("action registered twice: " + action.id);
    for (const Action& known : actions_) {
        for (const std::string& keys : action.keys) {
            for (const std::string& taken : known.keys) {
                if (keys == taken) {
                    throw std::logic_error("keys " + keys + " of " + action.id + " belong to " +
                                           known.id);
                }
            }
        }
    }
    actions_.push_back(std::move(action));
}

Action WidgetAction(std::string id, std::vector<std::string> keys, std::function<void()> run,
                    Place place, std::string caption) {
    Action action;
    action.id = std::move(id);
    action.place = place;
    action.caption = std::move(caption);
    action.keys = std::move(keys);
    // The plain callback is wrapped to fit run's signature: it ignores the context and answers an
    // empty effect (EffectKind::None), so the window does nothing more.
    action.run = [run = std::move(run)](ActionContext&) {
        run();
        return CommandEffect{};
    };
    return action;
}

// A linear search by id; the pointer returned stays valid across later Adds because push_back on a
// deque never moves existing elements.
const Action* ActionRegistry::Find(std::string_view id) const {
    for (const Action& action : actions_) {
        if (action.id == id) return &action;
    }
    return nullptr;
}

}  // namespace kelbo::shell
