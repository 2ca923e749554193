/*
 * Splits the hand-off argument at each bar and accepts it only when the first token is kelbo and
 * two more tokens follow.
 */
#include "updater/handoff.h"

namespace kelbo::renova {

std::vector<std::string> SplitHandOff(std::string_view argument) {
    std::vector<std::string> tokens;
    size_t start = 0;
    for (size_t bar = argument.find('|'); bar != std::string_view::npos;
         bar = argument.find('|', start)) {
        tokens.emplace_back(argument.substr(start, bar - start));
        start = bar + 1;
    }
    // A trailing bar adds no token: "kelbo|a|b|" yields three tokens, while "kelbo||x" yields
    // kelbo, an empty token, then x.
    if (start < argument.size()) tokens.emplace_back(argument.substr(start));
    return tokens;
}

std::optional<HandOff> ReadHandOffArgument(std::string_view argument) {
    std::vector<std::string> tokens = SplitHandOff(argument);
    if (tokens.size() < 3 || tokens[0] != "kelbo") return std::nullopt;
    return HandOff{tokens[1], tokens[2]};
}

}  // namespace kelbo::renova
