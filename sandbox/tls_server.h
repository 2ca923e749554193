#pragma once

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <thread>

namespace kelbo::sandbox {

// An httplib TLS server on 127.0.0.1 that serves on a thread of its own from
// Start() until it is destroyed. Routes go on Server() before Start().
class LoopbackTlsServer {
  public:
    // Throws KelboError when TLS cannot be set up with the key and certificate.
    LoopbackTlsServer(X509* certificate, EVP_PKEY* key);
    ~LoopbackTlsServer();
    LoopbackTlsServer(const LoopbackTlsServer&) = delete;
    LoopbackTlsServer& operator=(const LoopbackTlsServer&) = delete;

    httplib::SSLServer& Server() { return server_; }
    // Listens on the port (0: a free one) and returns it; throws KelboError
    // when it cannot be bound.
    int Start(int port = 0);
    int Port() const { return port_; }

  private:
    httplib::SSLServer server_;
    std::thread thread_;
    std::atomic<bool> ended_{false};
    int port_ = 0;
};

}  // namespace kelbo::sandbox
