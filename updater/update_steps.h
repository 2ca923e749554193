#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "common/package_signature.h"
#include "common/update_contract.h"
#include "common/zip.h"
#include "updater/failure_reasons.h"

// The updater's work without any window: the update run calls these, on the
// window's worker thread or in a row in the benchmark driver.
namespace kelbo::renova {

// A failure the updater itself finds (the package too large, too slow, no room).
class PackageError : public KelboError {
  public:
    PackageError(FailureKind kind, const std::string& message) : KelboError(message), kind_(kind) {}
    FailureKind Kind() const { return kind_; }

  private:
    FailureKind kind_;
};

// What the user is told about a failed step, from what it threw.
FailureKind KindOfFailure(const std::exception& failure);

// Streams the package into `file`. `progress` sees every report (received,
// expected or 0) and stops the transfer by answering false. The transfer ends
// with an error past `maxBytes`, when it crawls below 1 KB/s for a minute, or
// when it takes longer than its size allows (update::PackageDeadlineSeconds).
// Throws kelbo::http::HttpError or KelboError saying why; no partial file stays.
// maxBytesPerSecond (0: none) holds the transfer to a slow line's pace.
// onBody (optional) sees every piece of the package once it is in the file.
void DownloadPackage(const std::string& url, const std::string& file, uint64_t maxBytes,
                     const std::function<bool(uint64_t received, uint64_t expected)>& progress,
                     uint64_t maxBytesPerSecond = 0,
                     const std::function<void(const char* data, size_t size)>& onBody = {});

// The package's signature file from beside it on the server. Throws
// signing::SignatureError when there is none, http::HttpError when the server
// cannot be reached.
std::string FetchSignature(const std::string& updateBase);

// Throws signing::SignatureError unless the version a signature names is the
// offered one (blanks aside).
void CheckSignedVersion(const std::string& signedVersion, const std::string& offeredVersion);

// Unpacks every entry of the package over appDir, all or nothing, with
// `record` as appDir's "Beta.ini" and, when `release` is not 0, renova's own
// record of it, in the same commit. `onEntry` gets each
// file entry's name as the log shows it, before it is written; folder entries
// are made without a report. Throws on a package that is not a ZIP, a wrong
// password, a damaged entry, an entry that would leave appDir or any failure
// while putting the files in place (appDir is then as before).
void ExtractPackage(const std::string& packageFile, const std::string& appDir,
                    const std::function<void(const std::string& logName)>& onEntry,
                    const std::string& record = {}, uint64_t release = 0);

// ExtractPackage for a package unpacked while it arrived: puts in place what
// was staged (or, when the stream could not be used, extracts the file).
void FinishExtraction(zip::StreamingExtraction& stream,
                      const std::function<void(const std::string& logName)>& onEntry,
                      const std::string& record = {}, uint64_t release = 0);

}  // namespace kelbo::renova
