#include "updater/update_run.h"

#include <algorithm>
#include <ctime>

#include "common/http.h"
#include "common/log.h"
#include "common/text.h"
#include "common/update_fetch.h"
#include "common/version_freshness.h"
#include "updater/log_lines.h"
#include "updater/update_steps.h"

namespace kelbo::renova {

namespace {

// A signature that could not even be fetched is a failed download, not a refusal.
std::string_view CheckStep(FailureKind kind) {
    return kind == FailureKind::BadSignature ? texts::kSignatureRefused : texts::kDownloadFailed;
}

}  // namespace

UpdateRun::UpdateRun(Settings settings, UpdateReport& report)
    : settings_(std::move(settings)),
      report_(report),
      packageFile_(settings_.appDir + update::kPackageFileName) {}

UpdateRun::~UpdateRun() = default;

bool UpdateRun::CheckVersion(const std::function<bool()>& keepGoing) {
    installed_ = update::LoadInstalledVersion(settings_.appDir);
    releaseFloor_ = update::ReleaseFloor(installed_, update::LoadReleaseRecord(settings_.appDir));
    std::optional<std::string> body = update::FetchVersionFile(settings_.updateBase, keepGoing);
    std::optional<update::ServerVersion> server =
        body ? update::ParseVersionFile(*body) : std::nullopt;
    if (server) {
        offered_ = *server;
        versionFile_ = *body;
    }
    for (const std::string& line : VersionLogLines(installed_, offered_.version)) report_.Log(line);
    if (server) return true;
    // A version the browser could see but we cannot use (one line, say):
    // remembered, so the next start opens the browser instead of us.
    if (std::optional<std::string> version =
            body ? update::ParseVersionLine(*body) : std::nullopt) {
        update::RecordFailure(settings_.appDir, *version, std::time(nullptr));
    }
    state_ = State::Failed;
    return false;
}

bool UpdateRun::CheckRelease() {
    if (settings_.publicKeyPem.empty()) return true;
    const update::FreshnessVerdict freshness =
        update::CheckVersionFreshness(settings_.updateBase, versionFile_, settings_.publicKeyPem,
                                      settings_.dataFolder, std::time(nullptr));
    if (freshness.Unconfirmed()) report_.Log(LogText(update::kUnconfirmedNotice));
    if (freshness.Refused()) {
        Failed(texts::kOlderRelease, FailureKind::OlderRelease, freshness.reason);
        return false;
    }
    try {
        signature_ = FetchSignature(settings_.updateBase);
        // Unchecked yet: a forged claim only costs the download, which
        // Install() then refuses by the key.
        const signing::SignedRelease claim = signing::ReadSignatureClaim(*signature_);
        CheckSignedVersion(claim.version, offered_.version);
        if (auto refusal = update::RefuseRelease(claim.release, releaseFloor_)) {
            Failed(texts::kOlderRelease, FailureKind::OlderRelease, *refusal);
            return false;
        }
    } catch (const std::exception& e) {
        Failed(CheckStep(KindOfFailure(e)), KindOfFailure(e), e.what());
        return false;
    }
    return true;
}

UpdateRun::Outcome UpdateRun::Download(const std::function<bool(uint64_t, uint64_t)>& progress) {
    hash_ = settings_.publicKeyPem.empty() ? nullptr : std::make_unique<signing::Sha256>();
    stream_ = std::make_unique<zip::StreamingExtraction>(packageFile_, update::kPackagePassword,
                                                         settings_.appDir);
    // The package and what it unpacks to share the free space measured before either.
    const uint64_t free = stream_->FreeBytesAtStart();
    bool stopped = false;
    try {
        DownloadPackage(
            PackageUrl(), packageFile_, update::kMaxPackageBytes,
            [&](uint64_t received, uint64_t expected) {
                const uint64_t needed =
                    std::max(received, expected) + update::kFreeSpaceMarginBytes;
                if (free != UINT64_MAX && needed > free) {
                    throw PackageError(FailureKind::DiskFull, zip::NotEnoughSpace(needed, free));
                }
                if (progress && !progress(received, expected)) stopped = true;
                return !stopped;
            },
            settings_.maxBytesPerSecond,
            [this](const char* data, size_t size) {
                if (hash_) hash_->Update(data, size);
                stream_->Feed(data, size);
            });
    } catch (const std::exception& e) {
        if (stopped) {
            stream_.reset();
            return Outcome::Stopped;
        }
        Failed(texts::kDownloadFailed, KindOfFailure(e), e.what());
        return Outcome::Failed;
    }
    return Outcome::Done;
}

bool UpdateRun::Install() {
    report_.Log(LogText(texts::kDownloadDone));
    // Nothing is put in place before the package is known to be the operator's
    // and newer than what is installed; what the stream unpacked under
    // temporary names goes with a refusal.
    uint64_t release = installed_.release;
    try {
        if (!settings_.publicKeyPem.empty()) {
            const std::string digest = hash_ ? hash_->Final() : signing::Sha256OfFile(packageFile_);
            if (!signature_) signature_ = FetchSignature(settings_.updateBase);
            const signing::SignedRelease signed_ = signing::VerifyPackage(
                digest, *signature_, settings_.publicKeyPem, offered_.version);
            if (auto refusal = update::RefuseRelease(signed_.release, releaseFloor_)) {
                Failed(texts::kOlderRelease, FailureKind::OlderRelease, *refusal);
                return false;
            }
            release = signed_.release;
        }
    } catch (const std::exception& e) {
        Failed(CheckStep(KindOfFailure(e)), KindOfFailure(e), e.what());
        return false;
    }
    report_.Log(LogText(texts::kStartUnpack));
    const auto logEntry = [this](const std::string& logName) {
        if (logName == lastLoggedName_) return;
        lastLoggedName_ = logName;
        report_.Log(logName);
    };
    try {
        // The record goes in with the files: a kill leaves both old or both new.
        const std::string record =
            update::RecordInstalled(update::ReadVersionRecord(settings_.appDir),
                                    {offered_.version, offered_.time, release});
        // renova's own record never goes down, whatever "Beta.ini" said.
        const uint64_t highest = std::max(release, releaseFloor_);
        if (stream_) {
            std::unique_ptr<zip::StreamingExtraction> stream = std::move(stream_);
            FinishExtraction(*stream, logEntry, record, highest);
        } else {
            ExtractPackage(packageFile_, settings_.appDir, logEntry, record, highest);
        }
    } catch (const std::exception& e) {
        Failed(texts::kUpdateFailed, KindOfFailure(e), e.what());
        return false;
    }
    state_ = State::Succeeded;
    report_.Log(LogText(texts::kUpdateDone));
    return true;
}

void UpdateRun::Abandon() {
    State running = State::Running;
    if (!state_.compare_exchange_strong(running, State::Failed)) return;
    log::Warning(log::Area::Updater, "closed before the update was installed");
    update::RecordFailure(settings_.appDir, offered_.version, std::time(nullptr));
    report_.Log(LogText(texts::kClosedEarly));
}

void UpdateRun::Failed(std::string_view step, FailureKind kind, const std::string& reason) {
    stream_.reset();  // takes back whatever was unpacked meanwhile
    state_ = State::Failed;
    // The technical reason is for the log file; the user reads a sentence.
    log::Warning(log::Area::Updater, reason);
    update::RecordFailure(settings_.appDir, offered_.version, std::time(nullptr));
    report_.Log(LogText(step));
    report_.Log(LogText(FailureSentence(kind)));
    report_.Failed(kind);
}

}  // namespace kelbo::renova
