#include "updater/update_run.h"

#include <ctime>

#include "common/http.h"
#include "common/log.h"
#include "common/text.h"
#include "common/update_fetch.h"
#include "updater/log_lines.h"
#include "updater/update_steps.h"

namespace kelbo::renova {

UpdateRun::UpdateRun(Settings settings, UpdateReport& report)
    : settings_(std::move(settings)),
      report_(report),
      packageFile_(settings_.appDir + update::kPackageFileName) {}

bool UpdateRun::CheckVersion() {
    const update::InstalledVersion installed = update::LoadInstalledVersion(settings_.appDir);
    std::optional<std::string> body = update::FetchVersionFile(settings_.updateBase);
    std::optional<update::ServerVersion> server =
        body ? update::ParseVersionFile(*body) : std::nullopt;
    if (server) offered_ = *server;
    for (const std::string& line : VersionLogLines(installed, offered_.version)) report_.Log(line);
    if (server) return true;
    // A version the browser could see but we cannot use (one line, say):
    // remembered, so the next start opens the browser instead of us.
    if (std::optional<std::string> version =
            body ? update::ParseVersionLine(*body) : std::nullopt) {
        update::RecordFailure(settings_.appDir, *version, std::time(nullptr));
    }
    return false;
}

bool UpdateRun::Download() {
    report_.Log(LogText(texts::kStartDownload));
    BeginDownload();
    try {
        DownloadPackage(
            PackageUrl(), packageFile_,
            [this](uint64_t received, uint64_t expected) {
                return report_.Progress(received, expected);
            },
            settings_.maxBytesPerSecond,
            [this](const char* data, size_t size) { Received(data, size); });
    } catch (const http::HttpError& e) {
        stream_.reset();
        if (!e.Aborted()) DownloadFailed(e.what());
        return false;
    }
    return true;
}

void UpdateRun::BeginDownload() {
    hash_ = settings_.publicKeyPem.empty() ? nullptr : std::make_unique<signing::Sha256>();
    stream_ = std::make_unique<zip::StreamingExtraction>(packageFile_, update::kPackagePassword,
                                                         settings_.appDir);
}

void UpdateRun::Received(const char* data, size_t size) {
    if (hash_) hash_->Update(data, size);
    if (stream_) stream_->Feed(data, size);
}

void UpdateRun::DownloadFailed(const std::string& reason) {
    Failed(texts::kDownloadFailed, reason);
}

bool UpdateRun::Install() {
    report_.Log(LogText(texts::kDownloadDone));
    // Nothing is put in place before the package is known to be the operator's;
    // what the stream unpacked under temporary names goes with a refusal.
    try {
        if (!settings_.publicKeyPem.empty()) {
            const std::string digest = hash_ ? hash_->Final() : signing::Sha256OfFile(packageFile_);
            VerifyDownloadedPackage(settings_.updateBase, digest, offered_.version,
                                    settings_.publicKeyPem);
        }
    } catch (const std::exception& e) {
        Failed(texts::kSignatureRefused, e.what());
        return false;
    }
    report_.Log(LogText(texts::kStartUnpack));
    const auto logEntry = [this](const std::string& logName) {
        if (logName == lastLoggedName_) return;
        lastLoggedName_ = logName;
        report_.Log(logName);
    };
    try {
        if (stream_) {
            std::unique_ptr<zip::StreamingExtraction> stream = std::move(stream_);
            FinishExtraction(*stream, logEntry);
        } else {
            ExtractPackage(packageFile_, settings_.appDir, logEntry);
        }
    } catch (const std::exception& e) {
        Failed(texts::kUpdateFailed, e.what());
        return false;
    }
    report_.Log(LogText(texts::kUpdateDone));
    try {
        RecordVersion(settings_.appDir, offered_);
    } catch (const std::exception& e) {
        // The files are in place; only the record is missing, and the browser's
        // next check offers the same update again.
        log::Warning(log::Area::Updater, e.what());
    }
    return true;
}

void UpdateRun::Failed(std::string_view step, const std::string& reason) {
    stream_.reset();  // takes back whatever was unpacked meanwhile
    log::Warning(log::Area::Updater, reason);
    update::RecordFailure(settings_.appDir, offered_.version, std::time(nullptr));
    report_.Log(LogText(step));
    report_.Log(Utf8ToGbk(reason));
}

}  // namespace kelbo::renova
