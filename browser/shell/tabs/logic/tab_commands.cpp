/*
 * Works out where a page-opened tab is inserted and which indices a tab menu command closes, from
 * plain indices and counts.
 */
#include "browser/shell/tabs/logic/tab_commands.h"

namespace kelbo::shell {

int PlaceForOpenedTab(int openerIndex, int32_t openerTag,
                      const std::vector<std::optional<int32_t>>& openers) {
    int place = openerIndex + 1;
    while (place < static_cast<int>(openers.size()) && openers[place] == openerTag) ++place;
    return place;
}

std::vector<int> TabsClosedBy(TabCommand command, int index, int count) {
    std::vector<int> closed;
    // An index outside the row closes nothing; so do Reload, Duplicate and ReopenClosed.
    if (index < 0 || index >= count) return closed;
    for (int i = count - 1; i >= 0; --i) {
        const bool closes = (command == TabCommand::Close && i == index) ||
                            (command == TabCommand::CloseOthers && i != index) ||
                            (command == TabCommand::CloseRight && i > index);
        if (closes) closed.push_back(i);
    }
    return closed;
}

}  // namespace kelbo::shell
