#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/package_signature.h"
#include "common/update_contract.h"
#include "common/zip.h"

namespace kelbo::renova {

// Where an update run tells what happens. Calls come from whichever thread
// runs the step (the window hands them to its own thread).
class UpdateReport {
  public:
    virtual ~UpdateReport() = default;
    // One log line, GBK.
    virtual void Log(const std::string& gbkLine) = 0;
    // Download progress: bytes received, bytes expected (0: not known).
    // False stops the download.
    virtual bool Progress(uint64_t received, uint64_t expected) = 0;
};

// One update of the program folder from the update server, without any
// window: the version check, the download, the signature check, the
// installation and the records. renova's window runs its steps on its
// threads, the benchmark driver in a row. A failing step logs why (also on
// standard error) and records the failure in "Beta.ini".
class UpdateRun {
  public:
    struct Settings {
        std::string updateBase;
        std::string appDir;        // with trailing "/"
        std::string publicKeyPem;  // packages must be signed with its key; empty: unsigned
        uint64_t maxBytesPerSecond = 0;  // the download's pace (0: as fast as it comes)
    };

    UpdateRun(Settings settings, UpdateReport& report);

    // Logs the installed and the offered version. False when there is nothing
    // to install: no usable version file.
    bool CheckVersion();
    const update::ServerVersion& Offered() const { return offered_; }

    std::string PackageUrl() const { return update::PackageUrl(settings_.updateBase); }
    const std::string& PackageFile() const { return packageFile_; }

    // Downloads the package into PackageFile(), reporting progress. False
    // (logged and recorded) on failure; a stop asked through Progress is no failure.
    bool Download();
    // For a download run elsewhere (the window's download thread): call
    // BeginDownload() before it and hand Received() every piece as it arrives.
    // The package is hashed and unpacked under temporary names meanwhile, so
    // Install() has little left to do.
    void BeginDownload();
    void Received(const char* data, size_t size);
    // After a download elsewhere failed (the window's download thread).
    void DownloadFailed(const std::string& reason);
    // Checks the downloaded package's signature, installs it all or nothing
    // and records the new version. False (logged and recorded) on failure;
    // nothing staged meanwhile stays.
    bool Install();

  private:
    void Failed(std::string_view step, const std::string& reason);

    Settings settings_;
    UpdateReport& report_;
    std::string packageFile_;
    update::ServerVersion offered_;
    std::unique_ptr<signing::Sha256> hash_;             // with a key, during the download
    std::unique_ptr<zip::StreamingExtraction> stream_;  // during the download
    std::string lastLoggedName_;
};

}  // namespace kelbo::renova
