// The Windows command-line rules, shared by every platform: Linux starts
// programs with the arguments split this way, Windows splits them itself.

#include <string>
#include <utility>
#include <vector>

#include "common/platform.h"

namespace kelbo::platform {

std::vector<std::string> SplitCommandLine(const std::string& parameters) {
    std::vector<std::string> args;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    const size_t n = parameters.size();
    size_t i = 0;
    while (i < n) {
        const char c = parameters[i];
        if (!quoted && (c == ' ' || c == '\t')) {
            if (inArgument) {
                args.push_back(std::move(current));
                current.clear();
                inArgument = false;
            }
            ++i;
            continue;
        }
        inArgument = true;
        if (c == '\\') {
            size_t slashes = 0;
            while (i < n && parameters[i] == '\\') {
                ++slashes;
                ++i;
            }
            if (i < n && parameters[i] == '"') {
                // 2n backslashes + quote: n backslashes and a quote that toggles;
                // 2n+1: n backslashes and a literal quote.
                current.append(slashes / 2, '\\');
                if (slashes % 2 == 1) {
                    current.push_back('"');
                    ++i;
                }
            } else {
                current.append(slashes, '\\');
            }
            continue;
        }
        if (c == '"') {
            if (quoted && i + 1 < n && parameters[i + 1] == '"') {
                current.push_back('"');  // "" inside quotes is a literal quote
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        current.push_back(c);
        ++i;
    }
    if (inArgument) args.push_back(std::move(current));
    return args;
}

}  // namespace kelbo::platform
