#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/update_contract.h"
#include "common/zip.h"

// The updater's work without any window: the window runs these on its threads,
// the benchmark driver runs them in a row.
namespace kelbo::renova {

// The server's version file, or nothing when it cannot be fetched, has fewer
// than two lines or its first line is no version.
std::optional<update::ServerVersion> FetchServerVersion(const std::string& updateBase);

// Streams the package into `file`. `progress` sees every report (received,
// expected or 0) and stops the transfer by answering false. A dead or silent
// server ends in a time-out, one that crawls below 1 KB/s for a minute too.
// Throws kelbo::http::HttpError; no partial file stays.
// maxBytesPerSecond (0: none) holds the transfer to a slow line's pace.
// onBody (optional) sees every piece of the package once it is in the file.
void DownloadPackage(const std::string& url, const std::string& file,
                     const std::function<bool(uint64_t received, uint64_t expected)>& progress,
                     uint64_t maxBytesPerSecond = 0,
                     const std::function<void(const char* data, size_t size)>& onBody = {});

// With a public key (PEM), fetches the package's signature beside it and
// checks it against the package's SHA-256 and the version the server offers.
// Throws KelboError saying why on a missing, malformed or wrong signature or
// another version. Without a key, checks nothing.
void VerifyDownloadedPackage(const std::string& updateBase, const std::string& packageSha256,
                             const std::string& version, const std::string& publicKeyPem);

// Unpacks every entry of the package over appDir, all or nothing. `onEntry`
// gets each file entry's name as the log shows it, before it is written;
// folder entries are made without a report. Throws on a package that is not a
// ZIP, a wrong password, a damaged entry, an entry that would leave appDir or
// any failure while putting the files in place (appDir is then as before).
void ExtractPackage(const std::string& packageFile, const std::string& appDir,
                    const std::function<void(const std::string& logName)>& onEntry);

// ExtractPackage for a package unpacked while it arrived: puts in place what
// was staged (or, when the stream could not be used, extracts the file).
void FinishExtraction(zip::StreamingExtraction& stream,
                      const std::function<void(const std::string& logName)>& onEntry);

// Records the installed release in appDir's "Beta.ini", creating the file when
// it is missing (else the browser would find the same update at every start).
void RecordVersion(const std::string& appDir, const update::ServerVersion& version);

}  // namespace kelbo::renova
