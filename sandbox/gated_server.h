#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <memory>

namespace kelbo::sandbox {

// How long and how many connections may wait for their requests.
struct ConnectionLimits {
    // A connection that sends nothing for this long is closed.
    std::chrono::milliseconds idle{2000};
    // The whole head of a request (request line and headers) must arrive
    // within this time, and the rest of the request within as much again.
    std::chrono::milliseconds headDeadline{5000};
    // Open connections of one client address; a new one beyond this closes
    // that client's oldest connection still waiting for a request.
    size_t perClient = 64;
    // Open connections in all; beyond this the oldest waiting one goes.
    size_t total = 4096;
    // Requests answered at the same time.
    size_t workers = 128;
};

// An httplib server whose connections wait for the head of their next request
// on one polling thread, not on a worker: a crowd of clients that send a byte
// now and then (or nothing) holds no worker, so every complete request is
// answered at once. Workers take a connection only with its head complete,
// answer it, and hand the connection back to wait for the next one.
class GatedServer : public httplib::Server {
  public:
    explicit GatedServer(ConnectionLimits limits = {});
    ~GatedServer() override;
    GatedServer(const GatedServer&) = delete;
    GatedServer& operator=(const GatedServer&) = delete;

    // Before listening; after stop(), EndConnections() closes what is left:
    // it waits for the requests being answered and closes every connection.
    void StartConnections();
    void EndConnections();
    // Before listening: a CONNECT request (a proxy's https) is answered with
    // a tunnel to 127.0.0.1:port for every host but loopback, which is reached
    // at the port named. Without, httplib answers it as any other request.
    void TunnelConnectsTo(int port) { tunnelPort_ = port; }

  private:
    struct Gate;
    // Called by httplib's accept loop with each accepted socket.
    bool process_and_close_socket(socket_t sock) override;
    // One request read from the stream and answered; false when the
    // connection is done.
    bool AnswerOne(httplib::Stream& stream, bool lastOnConnection);

    ConnectionLimits limits_;
    int tunnelPort_ = 0;
    std::unique_ptr<Gate> gate_;
};

}  // namespace kelbo::sandbox
