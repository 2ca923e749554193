#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace kelbo::sandbox {

struct SandboxOptions {
    std::filesystem::path dataDir;
    // Wait before every gateway answer (tests and benchmarks of slow lookups).
    std::chrono::milliseconds gatewayDelay{0};
    // Receives one line per answered request: "METHOD host /path?query STATUS"
    // ("https://host" for one over TLS),
    // and a line for each crash report kept.
    std::function<void(const std::string&)> log;
    // Where the update host's /crash keeps the reports it receives; empty:
    // "crash-reports" in the working folder.
    std::filesystem::path crashReportDir;
    // Also serve every site over TLS, with a certificate from a CA made for
    // this run (TlsAuthorityPem()): https through the proxy port arrives by
    // CONNECT and is tunnelled to that listener.
    bool tls = false;
};

// The whole outside world on one loopback port: every site is chosen by the
// request's host, from the absolute address of a proxy request or the Host header.
class Sandbox {
  public:
    // Loads the data folder; throws KelboError when it is missing or malformed.
    explicit Sandbox(SandboxOptions options);
    ~Sandbox();  // stops
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // Listens on 127.0.0.1:port (0: a free port) and serves on background
    // threads; returns the port. Throws KelboError when the port cannot be bound.
    int Start(int port = 0);
    // Ends serving; waits for running requests (a gateway delay is cut short).
    void Stop();
    int Port() const;

    void SetGatewayDelay(std::chrono::milliseconds delay);

    // With `tls`: the certificate (PEM) of the CA the sites' certificate
    // comes from, for the programs to trust; empty without.
    std::string TlsAuthorityPem() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kelbo::sandbox
