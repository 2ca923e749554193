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

// True when the browser hands off to renova: the server's version file (from
// RenovaUrl) names a version that differs from the one installed in AppDir
// (both trimmed), and no update to that version failed within the last day.
// No update when the version file cannot be had or its first line is no version.
bool CheckUpdate(const TCommon& common);

// The updater's argument: "kelbo|" + trimmed RenovaUrl + "|" + program file name.
std::string BuildHandOffParameters(const std::string& renovaUrl,
                                   const std::string& programFileName);

}  // namespace kelbo
