#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/package_signature.h"
#include "common/update_contract.h"
#include "common/zip.h"
#include "updater/failure_reasons.h"

namespace kelbo::renova {

// Where an update run tells what happens. Calls come from whichever thread
// runs the step (the window hands them to its own thread).
class UpdateReport {
  public:
    virtual ~UpdateReport() = default;
    // One log line, GBK.
    virtual void Log(const std::string& gbkLine) = 0;
    // The run failed, after its log lines say why.
    virtual void Failed(FailureKind) {}
};

// One update of the program folder from the update server, without any
// window: the version check, the release check, the download, the signature
// check, the installation and the records. renova's window runs its steps on
// its threads, the benchmark driver in a row. A failing step logs why (also
// on standard error) and records the failure in "Beta.ini".
class UpdateRun {
  public:
    struct Settings {
        std::string updateBase;
        std::string appDir;              // with trailing "/"
        std::string publicKeyPem;        // packages must be signed with its key; empty: unsigned
        uint64_t maxBytesPerSecond = 0;  // the download's pace (0: as fast as it comes)
        // The user's data folder (trailing "/"), where the newest version
        // statement's time is kept; empty: none kept.
        std::string dataFolder;
    };

    UpdateRun(Settings settings, UpdateReport& report);
    ~UpdateRun();

    // Logs the installed and the offered version. False when there is nothing
    // to install: no usable version file, or `keepGoing` said stop.
    bool CheckVersion(const std::function<bool()>& keepGoing = {});
    const update::ServerVersion& Offered() const { return offered_; }

    // With a key: checks the version file's signed statement (a replayed one
    // is refused, an expired or unsigned one logged as unconfirmed), then
    // fetches the package's small signature file and refuses a release that
    // is not newer than the installed one (or is signed for another version)
    // before the package is fetched. False (logged and recorded) on refusal.
    bool CheckRelease();

    std::string PackageUrl() const { return update::PackageUrl(settings_.updateBase); }
    const std::string& PackageFile() const { return packageFile_; }

    enum class Outcome { Done, Failed, Stopped };
    // Downloads the package into PackageFile(), hashing it and unpacking it
    // under temporary names as it arrives, so Install() has little left to do.
    // `progress` (received, expected or 0) stops the download by answering
    // false: Stopped, nothing recorded. Failed is logged and recorded.
    Outcome Download(const std::function<bool(uint64_t received, uint64_t expected)>& progress);
    // Checks the downloaded package's signature, installs it all or nothing
    // with the new version record in the same commit. False (logged and
    // recorded) on failure; nothing staged meanwhile stays.
    bool Install();
    // The user ends renova before the update succeeded (closes the window, a
    // signal): recorded like any failure, once, so the browser opens next time.
    void Abandon();

    bool Succeeded() const { return state_ == State::Succeeded; }
    bool HasFailed() const { return state_ == State::Failed; }

  private:
    enum class State { Running, Succeeded, Failed };
    void Failed(std::string_view step, FailureKind kind, const std::string& reason);

    Settings settings_;
    UpdateReport& report_;
    std::string packageFile_;
    update::InstalledVersion installed_;
    uint64_t releaseFloor_ = 0;  // an offered release must exceed it
    update::ServerVersion offered_;
    std::string versionFile_;                           // as the server sent it, for its statement
    std::optional<std::string> signature_;              // fetched by CheckRelease()
    std::unique_ptr<signing::Sha256> hash_;             // with a key, during the download
    std::unique_ptr<zip::StreamingExtraction> stream_;  // during the download
    std::string lastLoggedName_;
    std::atomic<State> state_{State::Running};
};

}  // namespace kelbo::renova
