#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/common/loopback.h"

namespace kelbo::test {

// The update server on loopback, reached as http://update.kelbo.com through
// http_proxy (set while the object lives). It serves "Beta.txt" and the package
// from memory; a package may also trickle out slowly or stall.
class UpdateServer {
  public:
    static constexpr char kBase[] = "http://update.kelbo.com";

    UpdateServer();
    ~UpdateServer();

    void SetVersionFile(std::string body) { versionFile_ = std::move(body); }
    void SetPackage(std::string bytes) { package_ = std::move(bytes); }
    // "renova.zip.sig"; without one it is not found.
    void SetSignature(std::string text) { signature_ = std::move(text); }
    // "Beta.txt.sig"; without one it is not found.
    void SetVersionStatement(std::string text) { versionStatement_ = std::move(text); }
    // Sends the package in chunks of `chunk` bytes with `pauseMs` between them.
    void SetTrickle(size_t chunk, int pauseMs) {
        chunk_ = chunk;
        pauseMs_ = pauseMs;
    }
    // Sends the headers and the first `bytes`, then nothing more.
    void SetStallAfter(size_t bytes) { stallAfter_ = bytes; }
    void SetPackageStatus(int status) { packageStatus_ = status; }

    int Port() const { return server_->Port(); }
    // "HOST PATH" of every request so far.
    std::vector<std::string> Requests() const;
    // True once a package request has ended (sent fully or cut off by the client).
    bool PackageRequestEnded() const { return packageEnded_; }
    // True when the last package request ended with every byte sent.
    bool PackageSentFully() const { return packageSentFully_; }

  private:
    void Answer(const httplib::Request& request, httplib::Response& response);

    std::string savedProxy_;
    bool hadProxy_ = false;
    std::string versionFile_;
    std::string package_;
    std::optional<std::string> signature_;
    std::optional<std::string> versionStatement_;
    size_t chunk_ = 0;
    int pauseMs_ = 0;
    size_t stallAfter_ = std::string::npos;
    int packageStatus_ = 200;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> packageEnded_{false};
    std::atomic<bool> packageSentFully_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::unique_ptr<TestServer> server_;  // last: stops before the state it uses goes
};

}  // namespace kelbo::test
