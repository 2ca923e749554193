/*
 * Turns the update run's failures into the kind the user is told, and carries out its network and
 * unpack steps. These steps are the package download under size, deadline and pace limits, the
 * fetch of the small signature file, the check that the signed version is the offered one, and the
 * all-or-nothing unpack. Both unpack paths, whole file or stream, get the same folder-free log
 * names and the same record entries, so the version records commit with the files either way.
 */
#include "updater/update_steps.h"

#include <cerrno>

#include "common/http.h"
#include "common/package_signature.h"
#include "common/text.h"
#include "common/zip.h"
#include "updater/log_lines.h"

namespace kelbo::renova {

namespace {

// Maps an errno from writing to disk onto something the user can act on; codes this platform lacks
// are compiled out, and any unlisted code falls to Other.
FailureKind KindOfSystemError(int error) {
    switch (error) {
        case ENOSPC:
        case EFBIG:  // a file-size limit is a full disk to the user
#ifdef EDQUOT
        case EDQUOT:
#endif
            return FailureKind::DiskFull;
        case EACCES:
        case EPERM:
        case EROFS:
#ifdef ETXTBSY
        case ETXTBSY:
#endif
            return FailureKind::WriteRefused;
        default:
            return FailureKind::Other;
    }
}

}  // namespace

FailureKind KindOfFailure(const std::exception& failure) {
    // Order matters here: the first type that matches decides the kind.
    if (const auto* own = dynamic_cast<const PackageError*>(&failure)) return own->Kind();
    if (dynamic_cast<const signing::SignatureError*>(&failure)) return FailureKind::BadSignature;
    if (const auto* http = dynamic_cast<const http::HttpError*>(&failure)) {
        // A local write error outranks every HTTP field; a zero status with no size or time-out
        // cause means the server never answered.
        if (http->WriteErrno() != 0) return KindOfSystemError(http->WriteErrno());
        if (http->BodyTooLarge()) return FailureKind::TooLarge;
        if (http->TimedOut()) return FailureKind::TimedOut;
        if (http->Status() != 0) return FailureKind::ServerRefused;
        return FailureKind::Network;
    }
    if (const auto* zip = dynamic_cast<const zip::ZipError*>(&failure)) {
        // A ZIP error carrying an errno is a disk problem; without one the archive itself counts
        // as damaged.
        return zip->SystemError() != 0 ? KindOfSystemError(zip->SystemError())
                                       : FailureKind::ArchiveDamaged;
    }
    return FailureKind::Other;
}

void DownloadPackage(const std::string& url, const std::string& file, uint64_t maxBytes,
                     const std::function<bool(uint64_t, uint64_t)>& progress,
                     uint64_t maxBytesPerSecond,
                     const std::function<void(const char*, size_t)>& onBody) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    http::Options options;  // connect and stall time-outs; the deadline follows the size
    options.crawlBytesPerSecond = update::kCrawlBytesPerSecond;
    options.crawlSeconds = update::kCrawlSeconds;
    options.maxBodyBytes = maxBytes;
    // Runs on each report from the HTTP layer; throwing here aborts the transfer with a
    // PackageError whose kind KindOfFailure passes through unchanged.
    options.progress = [&](uint64_t received, uint64_t expected) {
        // An advertised size over the cap is refused before its bytes arrive; an unknown size (0)
        // passes here and is held by maxBodyBytes instead.
        if (expected > maxBytes) {
            throw PackageError(FailureKind::TooLarge, "The package of " + std::to_string(expected) +
                                                          " bytes is larger than the " +
                                                          std::to_string(maxBytes) +
                                                          " bytes allowed");
        }
        // Without a size from the server, what has arrived sets the pace.
        const int64_t deadline = update::PackageDeadlineSeconds(expected ? expected : received);
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
        // The deadline follows the size, so it is recomputed on every report: an unsized
        // download's allowance widens as bytes arrive.
        if (elapsed > deadline) {
            throw PackageError(FailureKind::TimedOut,
                               "The download took longer than " + std::to_string(deadline) +
                                   " seconds (less than " +
                                   std::to_string(update::kMinAverageBytesPerSecond / 1024) +
                                   " KB/s on average)");
        }
        // With no caller callback the transfer keeps going.
        return !progress || progress(received, expected);
    };
    options.maxBytesPerSecond = maxBytesPerSecond;
    options.onBody = onBody;
    try {
        http::GetToFile(url, file, options);
    } catch (const http::HttpError& e) {
        // Only the size cap is reworded, to name the limit; every other HTTP failure goes up
        // unchanged.
        if (!e.BodyTooLarge()) throw;
        throw PackageError(FailureKind::TooLarge, "The package is larger than the " +
                                                      std::to_string(maxBytes) + " bytes allowed");
    }
}

std::string FetchSignature(const std::string& updateBase) {
    http::Options options;
    options.totalTimeoutMs = update::kSignatureTotalTimeoutMs;
    options.maxBodyBytes = signing::kMaxSignatureFileBytes;
    // A server that answered with an error status, or sent more than a signature file may hold,
    // counts as a missing signature, so the step reports a refusal (BadSignature) rather than a
    // failed download; only no answer at all stays an HttpError.
    try {
        return http::Get(update::SignatureUrl(updateBase), options).body;
    } catch (const http::HttpError& e) {
        // No answer at all is the network's fault, not the signature's.
        if (e.Status() == 0 && !e.BodyTooLarge()) throw;
        throw signing::SignatureError("No signature for the package: " + std::string(e.what()));
    }
}

void CheckSignedVersion(const std::string& signedVersion, const std::string& offeredVersion) {
    // Blanks at either end are ignored, but the message quotes both versions as given.
    if (Trim(signedVersion) != Trim(offeredVersion)) {
        throw signing::SignatureError("The package is signed as version \"" + signedVersion +
                                      "\", not \"" + offeredVersion + "\"");
    }
}

namespace {

// File entries as the log names them; folder entries go unreported.
zip::EntryCallback LogNames(const std::function<void(const std::string&)>& onEntry) {
    // The callback keeps a reference to onEntry, which must outlive it; both callers pass their
    // own parameter, alive through the whole extraction. A name ending in '/' is a folder.
    return [&onEntry](const std::string& name, size_t, size_t) {
        if (!name.empty() && name.back() == '/') return;
        if (onEntry) onEntry(EntryLogName(name));
    };
}

std::vector<zip::NewEntry> RecordEntries(const std::string& record, uint64_t release) {
    std::vector<zip::NewEntry> entries;
    // An empty record leaves Beta.ini out of the commit, and a release of 0 writes no release
    // record.
    if (!record.empty()) entries.push_back({update::kVersionRecord, record, false});
    if (release != 0) {
        entries.push_back({update::kReleaseRecord, update::ReleaseRecordText(release), false});
    }
    return entries;
}

}  // namespace

void ExtractPackage(const std::string& packageFile, const std::string& appDir,
                    const std::function<void(const std::string&)>& onEntry,
                    const std::string& record, uint64_t release) {
    zip::ExtractAll(packageFile, update::kPackagePassword, appDir, LogNames(onEntry),
                    RecordEntries(record, release));
}

void FinishExtraction(zip::StreamingExtraction& stream,
                      const std::function<void(const std::string&)>& onEntry,
                      const std::string& record, uint64_t release) {
    stream.Finish(LogNames(onEntry), RecordEntries(record, release));
}

}  // namespace kelbo::renova
