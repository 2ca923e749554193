#pragma once

#include <string>

#include "common/http.h"

namespace kelbo {

class TCommon;

// Start-up waits for its two requests; these limits keep a dead or silent
// server from holding the window back for long.
http::Options StartupHttpOptions();

// Fetches the application configuration from AppkeyUrl (redirects followed)
// into `common`. Every failure is silent: the fields keep their values.
void DownloadAppConfig(TCommon& common);

// The installed version: key "v" of [Edition] in AppDir/Beta.ini (default
// "v2.0 Build 250"); empty when the file does not exist.
std::string LocalVersion(const std::string& appDir);

// The first line of RenovaUrl + "/qzConfig/renova/Beta.txt"; false when it
// cannot be had (no address, no connection, HTTP error, redirect, no line).
bool FetchServerVersion(const std::string& renovaUrl, std::string& version);

// True when the server's version differs from the installed one (both trimmed).
bool CheckUpdate(const TCommon& common);

// The updater's argument: "kelbo|" + trimmed RenovaUrl + "|" + program file name.
std::string BuildHandOffParameters(const std::string& renovaUrl,
                                   const std::string& programFileName);

}  // namespace kelbo
