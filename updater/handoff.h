#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelbo::renova {

// Tokens of the hand-off argument "kelbo|BASE|BROWSER": every "|" ends a token
// (empty ones too), the text after the last "|" is a token only when it is not
// empty, nothing is trimmed or decoded.
std::vector<std::string> SplitHandOff(std::string_view argument);

struct HandOff {
    std::string updateBase;  // token 2: base address of the update server
    std::string browserExe;  // token 3: file name of the browser beside the updater
};

// The hand-off when the argument is usable: token 1 is "kelbo" (case matters)
// and tokens 2 and 3 are present; further tokens are ignored. Otherwise
// nothing: the updater then ends without downloading or installing anything.
std::optional<HandOff> ReadHandOffArgument(std::string_view argument);

}  // namespace kelbo::renova
