/*
 * Reads the installed version from Beta.ini text and the offered version from the server's version
 * file.
 */
#include "updater/version_info.h"

#include <vector>

#include "common/ini.h"
#include "common/text.h"

namespace kelbo::renova {

InstalledVersion ReadInstalledVersion(const std::optional<std::string>& betaIniText) {
    if (!betaIniText) return {};
    IniText ini(*betaIniText);
    // These defaults apply only to a file that exists but lacks the key.
    return {ini.ReadString("Edition", "V", "v2.0 Build 160"),
            ini.ReadString("Edition", "t", "2011-9-9")};
}

std::optional<ServerVersion> ParseVersionFile(std::string_view body) {
    std::vector<std::string> lines = SplitLines(body);
    // Lines past the second are ignored.
    if (lines.size() < 2) return std::nullopt;
    return ServerVersion{lines[0], lines[1]};
}

}  // namespace kelbo::renova
