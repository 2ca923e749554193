/*
 * Runs an httplib TLS server on 127.0.0.1. Start binds, runs the accept loop on its own thread and
 * returns only once that loop runs; the destructor stops it and joins the thread.
 */
#include "sandbox/tls_server.h"

#include <chrono>
#include <string>

#include "common/error.h"

namespace kelbo::sandbox {

LoopbackTlsServer::LoopbackTlsServer(X509* certificate, EVP_PKEY* key) : server_(certificate, key) {
    if (!server_.is_valid()) throw KelboError("cannot set up TLS on 127.0.0.1");
}

LoopbackTlsServer::~LoopbackTlsServer() {
    // Stopping first ends the accept loop, else the join would wait forever.
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

int LoopbackTlsServer::Start(int port) {
    constexpr const char* kLoopback = "127.0.0.1";
    // Port 0 lets httplib choose a free port.
    port_ = port == 0 ? server_.bind_to_any_port(kLoopback)
                      : (server_.bind_to_port(kLoopback, port) ? port : -1);
    if (port_ <= 0) throw KelboError("cannot listen on 127.0.0.1:" + std::to_string(port));
    thread_ = std::thread([this] {
        server_.listen_after_bind();
        // Lets the wait below end when the listen returns at once instead of running.
        ended_ = true;
    });
    // A stop before the accept loop runs would be lost, so wait for it.
    while (!server_.is_running() && !ended_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return port_;
}

}  // namespace kelbo::sandbox
