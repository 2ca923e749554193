#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelbo::renova {

// What "Beta.ini" beside the programs records about the installed release.
struct InstalledVersion {
    std::string version;
    std::string time;
};

// Reads section "Edition", keys "V" and "t" (names match in any case), with the
// updater's defaults for missing keys. No file (nullopt) gives empty texts.
InstalledVersion ReadInstalledVersion(const std::optional<std::string>& betaIniText);

// Line 1 and line 2 of the server's "Beta.txt", as they are (not trimmed).
struct ServerVersion {
    std::string version;
    std::string time;
};

// Nothing when the body has fewer than two lines.
std::optional<ServerVersion> ParseVersionFile(std::string_view body);

}  // namespace kelbo::renova
