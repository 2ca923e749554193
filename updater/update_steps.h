#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "updater/release_files.h"
#include "updater/version_info.h"

// The updater's work without any window: the window runs these on its threads,
// the benchmark driver runs them in a row.
namespace kelbo::renova {

// The local record in appDir ("Beta.ini"); empty texts when there is none.
InstalledVersion LoadInstalledVersion(const std::string& appDir);

// GETs the server's "Beta.txt". Nothing when it cannot be fetched (no
// connection, an error status, a silent server past its time-out) or has fewer
// than two lines.
std::optional<ServerVersion> FetchServerVersion(const std::string& updateBase);

// Streams the package into `file`. `progress` sees every report (received,
// expected or 0) and stops the transfer by answering false. A dead or silent
// server ends in a time-out. Throws kelbo::http::HttpError; no partial file stays.
void DownloadPackage(const std::string& url, const std::string& file,
                     const std::function<bool(uint64_t received, uint64_t expected)>& progress);

// Unpacks every entry of the package over appDir. `onEntry` gets each file
// entry's name as the log shows it, before it is written; folder entries are
// made without a report. Throws on a package that is not a ZIP, a wrong
// password, a damaged entry or an entry that would leave appDir.
void ExtractPackage(const std::string& packageFile, const std::string& appDir,
                    const std::function<void(const std::string& logName)>& onEntry);

// Records the installed release in appDir's "Beta.ini", creating the file when
// it is missing (else the browser would find the same update at every start).
void RecordVersion(const std::string& appDir, const ServerVersion& version);

}  // namespace kelbo::renova
