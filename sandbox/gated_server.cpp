/*
 * Accepts connections for an httplib server and keeps each one in a waiting set, watched by a
 * single polling thread, until the head of its next request has arrived; only then does a worker
 * thread take it. httplib's accept loop hands each socket to Admit through a task queue that runs
 * at once. Admit enforces the per-client and total limits by evicting the oldest waiting
 * connections, Poll receives bytes and closes connections past their idle or head deadline, and
 * Work answers one request through a ConnectionStream that replays the buffered bytes before
 * reading the socket. One mutex guards the counts, the waiting map, the ready queue and the
 * stopping flag, and a connection belongs to whichever of waiting, ready or a worker holds its
 * unique_ptr. CONNECT requests can instead be tunnelled to a loopback port.
 */
#include "sandbox/gated_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kelbo::sandbox {

using Clock = std::chrono::steady_clock;

namespace {

// A head longer than this is handed on as it stands (httplib refuses it).
constexpr size_t kMaxHeadBytes = 16 * 1024;

// Fills ip and port with the peer's address (peer true) or the local address of fd; when the
// lookup fails, both are left untouched. Any family other than AF_INET6 is read as IPv4.
void AddressOf(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int rc = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                        : getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    if (rc != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    } else {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    }
    ip = text;
}

// Only the IP text, used as the client key for the per-client limit, so every connection from one
// address counts together; it is empty when the lookup fails.
std::string PeerAddress(int fd) {
    std::string ip;
    int port = 0;
    AddressOf(fd, true, ip, port);
    return ip;
}

// Rounds down to whole milliseconds for poll and clamps to 0..3600000, so a deadline already past
// gives 0 (no wait) instead of a negative, endless timeout.
int Milliseconds(Clock::duration duration) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, 60 * 60 * 1000));
}

}  // namespace

// One client connection, owned by the waiting set or by the worker answering it.
struct Connection {
    int fd = -1;
    std::string client;
    uint64_t waitingSince = 0;  // order of entering the waiting set (oldest first)
    // Close time while no unread bytes are buffered.
    Clock::time_point idleUntil;
    // Close time once part of a head has arrived; both deadlines restart each time the connection
    // enters waiting.
    Clock::time_point headUntil;
    std::string buffer;  // bytes received and not yet read by httplib
    // How many bytes at the front of buffer httplib has already consumed; HasHead and the stream
    // both start from here.
    size_t offset = 0;
    // Requests taken from this connection so far, compared with keep_alive_max_count_ by Work.
    size_t answered = 0;

    // A head is complete once a blank line follows offset. 16 KiB unread without one also counts,
    // so the worker lets httplib reject the oversized head instead of the connection waiting
    // forever.
    bool HasHead() const {
        return buffer.find("\r\n\r\n", offset) != std::string::npos ||
               buffer.size() - offset >= kMaxHeadBytes;
    }
};

namespace {

// The stream httplib reads a request from and writes its answer to: the bytes
// already received first, then the socket, never past the request's deadline.
class ConnectionStream : public httplib::Stream {
  public:
    ConnectionStream(Connection& connection, Clock::time_point deadline,
                     std::chrono::milliseconds readTimeout, std::chrono::milliseconds writeTimeout)
        : c_(connection),
          deadline_(deadline),
          readTimeout_(readTimeout),
          writeTimeout_(writeTimeout) {}

    using httplib::Stream::write;

    // Buffered bytes make the stream readable at once. Otherwise poll waits at most the shorter of
    // readTimeout and what is left to the deadline, which is 0 once the deadline has passed.
    bool is_readable() const override {
        if (c_.offset < c_.buffer.size()) return true;
        return Wait(POLLIN, std::min<Clock::duration>(readTimeout_, deadline_ - Clock::now()));
    }
    bool is_writable() const override { return Wait(POLLOUT, writeTimeout_); }

    // Serves buffered bytes first; only when all are consumed is the buffer reset and one recv of
    // at most 4096 bytes made. Returns -1 on timeout and 0 at end of stream. Bytes beyond the
    // current request stay buffered, which is how a pipelined request reaches EnterWaiting's
    // HasHead check.
    ssize_t read(char* ptr, size_t size) override {
        if (c_.offset == c_.buffer.size()) {
            c_.buffer.clear();
            c_.offset = 0;
            if (!is_readable()) return -1;
            char piece[4096];
            ssize_t got;
            do {
                got = recv(c_.fd, piece, sizeof piece, 0);
            } while (got < 0 && errno == EINTR);
            if (got <= 0) return got;
            c_.buffer.assign(piece, static_cast<size_t>(got));
        }
        // Example: with 10 unread bytes and size 4, this copies 4 and advances offset by 4.
        const size_t n = std::min(size, c_.buffer.size() - c_.offset);
        std::memcpy(ptr, c_.buffer.data() + c_.offset, n);
        c_.offset += n;
        return static_cast<ssize_t>(n);
    }

    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE; a
    // partial send is returned as it is.
    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        ssize_t sent;
        do {
            sent = send(c_.fd, ptr, size, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        return sent;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        AddressOf(c_.fd, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        AddressOf(c_.fd, false, ip, port);
    }
    socket_t socket() const override { return c_.fd; }

  private:
    // An interrupted poll is retried with the full timeout again.
    bool Wait(short events, Clock::duration timeout) const {
        pollfd p{c_.fd, events, 0};
        int ready;
        do {
            ready = poll(&p, 1, Milliseconds(timeout));
        } while (ready < 0 && errno == EINTR);
        return ready > 0;
    }

    Connection& c_;
    Clock::time_point deadline_;
    std::chrono::milliseconds readTimeout_;
    std::chrono::milliseconds writeTimeout_;
};

// httplib's accept loop runs each accepted socket through its task queue;
// here that only enters the socket into the waiting set, on the same thread.
class RunAtOnce : public httplib::TaskQueue {
  public:
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

}  // namespace

struct GatedServer::Gate {
    // The wake pipe is made before any thread starts, since Poll polls its read end and Wake
    // writes to it. It is non-blocking so that neither a full pipe nor draining it can block.
    Gate(GatedServer& server, ConnectionLimits limits) : server(server), limits(limits) {
        if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("no pipe");
        poller = std::thread([this] { Poll(); });
        for (size_t i = 0; i < limits.workers; ++i) workers.emplace_back([this] { Work(); });
    }

    // stopping is set under the lock so every thread that tests it sees it; the pipe byte ends the
    // poller's wait and notify_all ends the workers'. Connections left in waiting or ready are
    // closed only after every thread has joined, when none can touch them.
    ~Gate() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        Wake();
        workAvailable.notify_all();
        poller.join();
        for (std::thread& worker : workers) worker.join();
        for (auto& [order, connection] : waiting) Close(*connection);
        for (auto& connection : ready) Close(*connection);
        close(wake[0]);
        close(wake[1]);
    }

    // A write into a full pipe fails and is ignored, because the unread bytes already wake the
    // poller.
    void Wake() {
        const char byte = 1;
        ssize_t ignored = write(wake[1], &byte, 1);
        (void)ignored;
    }

    // Under the lock.
    void Close(Connection& connection) {
        // Makes a second Close of the same connection a no-op, so the counts drop once per
        // connection.
        if (connection.fd < 0) return;
        shutdown(connection.fd, SHUT_RDWR);
        close(connection.fd);
        connection.fd = -1;
        // The per-client count is erased at zero, so the map holds only clients with open
        // connections.
        auto count = perClient.find(connection.client);
        if (count != perClient.end() && --count->second == 0) perClient.erase(count);
        --open;
    }

    // Under the lock: closes the oldest connection still waiting for a
    // request, of this client or (empty) of anyone. False when none waits.
    bool EvictOldest(const std::string& client) {
        // waiting is ordered by increasing waitingSince, so the first match is the oldest.
        // Connections in ready or being answered are never evicted.
        for (auto it = waiting.begin(); it != waiting.end(); ++it) {
            if (!client.empty() && it->second->client != client) continue;
            Close(*it->second);
            waiting.erase(it);
            return true;
        }
        return false;
    }

    // Takes ownership of fd: it is either registered or closed here.
    void Admit(int fd) {
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->client = PeerAddress(fd);
        std::unique_lock lock(mutex);
        if (stopping) {
            close(fd);
            return;
        }
        // Checks the per-client limit first and then the total, each making room by eviction if
        // needed. Example with perClient 64: a client's 65th connection closes its oldest waiting
        // one, but if all 64 are ready or being answered, none can go and the new socket is
        // refused.
        const bool room =
            (perClient[connection->client] < limits.perClient || EvictOldest(connection->client)) &&
            (open < limits.total || EvictOldest({}));
        if (!room) {
            // operator[] above inserted a zero count for a new client; it is erased so that
            // refused clients leave no entry.
            if (perClient[connection->client] == 0) perClient.erase(connection->client);
            // This socket is in no shared structure, so it is shut down after the lock is
            // released.
            lock.unlock();
            shutdown(fd, SHUT_RDWR);
            close(fd);
            return;
        }
        ++perClient[connection->client];
        ++open;
        EnterWaiting(std::move(connection));
    }

    // Under the lock: the connection waits for its next request's head.
    void EnterWaiting(std::unique_ptr<Connection> connection) {
        // Both deadlines restart from now, for the next request.
        const Clock::time_point now = Clock::now();
        connection->idleUntil = now + limits.idle;
        connection->headUntil = now + limits.headDeadline;
        if (connection->HasHead()) {  // a request sent right behind the last one
            ready.push_back(std::move(connection));
            workAvailable.notify_one();
            return;
        }
        // order only grows, so a number is never reused and a stale number held by Poll cannot
        // match another connection.
        connection->waitingSince = ++order;
        waiting.emplace(connection->waitingSince, std::move(connection));
        // Wakes the poller so that its next round includes this socket.
        Wake();
    }

    // Each round snapshots the waiting sockets under the lock, polls them unlocked, then under the
    // lock receives from those that signalled and closes those past their deadline. Because the
    // lock is free during poll, Admit and the workers can change waiting meanwhile, so entries are
    // found again by order number.
    void Poll() {
        std::vector<pollfd> fds;
        std::vector<uint64_t> orders;
        for (;;) {
            // With nothing waiting, the poller still wakes once every idle period.
            Clock::time_point next = Clock::now() + limits.idle;
            // Slot 0 is always the wake pipe, and orders[i] names the connection of fds[i].
            fds.assign(1, pollfd{wake[0], POLLIN, 0});
            orders.assign(1, 0);
            {
                std::lock_guard lock(mutex);
                if (stopping) return;
                for (const auto& [order, connection] : waiting) {
                    fds.push_back({connection->fd, POLLIN, 0});
                    orders.push_back(order);
                    // Silent connections are bound by idleUntil and ones with a partial head by
                    // headUntil, the same choice the sweep below makes.
                    next = std::min(next, connection->buffer.size() == connection->offset
                                              ? connection->idleUntil
                                              : connection->headUntil);
                }
            }
            // One millisecond is added so that rounding down in Milliseconds cannot wake the
            // poller just before the deadline: 1.7 ms left gives 1 + 1 = 2 ms.
            const int timeout = Milliseconds(next - Clock::now()) + 1;
            // Any poll failure other than an interruption ends the poller thread.
            if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) return;
            // Empties the non-blocking pipe so that the next poll does not return at once for
            // wakes already seen.
            char drain[256];
            while (read(wake[0], drain, sizeof drain) > 0) {
            }
            std::lock_guard lock(mutex);
            if (stopping) return;
            for (size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents == 0) continue;
                auto it = waiting.find(orders[i]);
                if (it == waiting.end()) continue;  // evicted meanwhile
                Receive(it);
            }
            // Also closes connections whose deadline passed while their socket stayed quiet, which
            // poll alone would not report.
            const Clock::time_point now = Clock::now();
            for (auto it = waiting.begin(); it != waiting.end();) {
                Connection& c = *it->second;
                const bool silent = c.buffer.size() == c.offset;
                if (now >= (silent ? c.idleUntil : c.headUntil)) {
                    Close(c);
                    it = waiting.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }

    // Under the lock: what has arrived, without waiting; a complete head goes to a worker.
    void Receive(std::map<uint64_t, std::unique_ptr<Connection>>::iterator it) {
        // Makes one non-blocking recv per signalled socket, so a slow client cannot hold the
        // poller. Zero bytes (the peer closed) or a real error closes the connection.
        Connection& c = *it->second;
        char piece[4096];
        const ssize_t got = recv(c.fd, piece, sizeof piece, MSG_DONTWAIT);
        // Nothing to read after all, so the connection stays waiting.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        if (got <= 0) {
            Close(c);
            waiting.erase(it);
            return;
        }
        c.buffer.append(piece, static_cast<size_t>(got));
        if (!c.HasHead()) return;
        // The unique_ptr moves to ready before the map entry is erased, so the connection is not
        // destroyed.
        ready.push_back(std::move(it->second));
        waiting.erase(it);
        workAvailable.notify_one();
    }

    // Returns on stopping even with connections still in ready; the destructor closes those.
    void Work() {
        for (;;) {
            std::unique_ptr<Connection> connection;
            {
                std::unique_lock lock(mutex);
                workAvailable.wait(lock, [this] { return stopping || !ready.empty(); });
                if (stopping) return;
                connection = std::move(ready.front());
                ready.pop_front();
            }
            // Taken only with a tunnel port set and a request that starts with CONNECT. The
            // connection is closed after the tunnel and never reused.
            if (server.tunnelPort_ > 0 &&
                connection->buffer.compare(connection->offset, 8, "CONNECT ") == 0) {
                Tunnel(*connection, server.tunnelPort_);
                std::lock_guard lock(mutex);
                Close(*connection);
                continue;
            }
            // The head is already here, so this deadline bounds the rest of the request,
            // headDeadline again from now; idle bounds the wait for each read.
            ConnectionStream stream(*connection, Clock::now() + limits.headDeadline, limits.idle,
                                    std::chrono::seconds(server.write_timeout_sec_));
            // Example with keep_alive_max_count_ 5: the fifth request is answered with last true,
            // and the connection is then closed.
            const bool last = ++connection->answered >= server.keep_alive_max_count_;
            const bool keep = server.AnswerOne(stream, last) && !last;
            std::lock_guard lock(mutex);
            // A connection that would be kept during shutdown is closed instead, since the poller
            // may already have ended.
            if (keep && !stopping) {
                EnterWaiting(std::move(connection));
            } else {
                Close(*connection);
            }
        }
    }

    bool Stopping() {
        std::lock_guard lock(mutex);
        return stopping;
    }

    // Answers a CONNECT and passes bytes both ways between the client and
    // 127.0.0.1:port until either side ends, the tunnel idles past its limit
    // or the server stops. Holds this worker meanwhile.
    void Tunnel(Connection& c, int port) {
        // A head passed on only for its 16 KiB size has no blank line; nothing is answered and
        // Work closes the connection.
        const size_t headEnd = c.buffer.find("\r\n\r\n", c.offset);
        if (headEnd == std::string::npos) return;
        // A loopback target keeps its own port; any other host goes to the given port.
        port = LoopbackPort(c.buffer.substr(c.offset, headEnd - c.offset)).value_or(port);
        const int upstream = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool connected =
            upstream >= 0 &&
            connect(upstream, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        // The client gets 200 once upstream is connected, otherwise 502 with an empty body.
        const std::string answer = connected
                                       ? "HTTP/1.1 200 Connection established\r\n\r\n"
                                       : "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
        // Bytes sent right behind the CONNECT head are passed upstream before pumping starts.
        const std::string early = c.buffer.substr(headEnd + 4);
        // A side that stops reading ends the tunnel instead of holding the
        // worker, and with it the server's stop, in a send.
        const timeval sendLimit{5, 0};
        for (const int fd : {c.fd, upstream}) {
            if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
        }
        // After a failed connect only the 502 is sent; upstream is closed whenever it was opened.
        if (SendAll(c.fd, answer) && connected && SendAll(upstream, early)) {
            Pump(c.fd, upstream);
        }
        if (upstream >= 0) close(upstream);
    }

    // The port of "CONNECT 127.0.0.1:PORT" or "CONNECT localhost:PORT": a
    // site on loopback is reached as it is, every other host is the sandbox.
    static std::optional<int> LoopbackPort(const std::string& head) {
        for (const std::string host : {"127.0.0.1:", "localhost:"}) {
            const std::string prefix = "CONNECT " + host;
            if (head.rfind(prefix, 0) != 0) continue;
            // Without a space, the digits run to the end of the head.
            const size_t end = head.find(' ', prefix.size());
            const std::string digits = head.substr(prefix.size(), end - prefix.size());
            // At most five digits keeps stoi in range, and the check below then allows only 1 to
            // 65535.
            if (digits.empty() || digits.size() > 5 ||
                digits.find_first_not_of("0123456789") != std::string::npos) {
                return std::nullopt;
            }
            const int port = std::stoi(digits);
            if (port > 0 && port < 65536) return port;
        }
        return std::nullopt;
    }

    // Loops over partial sends. A result of 0 or an error, including a timeout from SO_SNDTIMEO,
    // gives false.
    static bool SendAll(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(sent));
        }
        return true;
    }

    // Polls both sides at least every 200 ms, so Stopping is noticed within that time, and each
    // forwarded chunk pushes the 60 s idle limit back. End of stream or an error on either side,
    // or a failed send, ends the whole tunnel.
    void Pump(int client, int upstream) {
        constexpr auto kTunnelIdle = std::chrono::seconds(60);
        Clock::time_point idleUntil = Clock::now() + kTunnelIdle;
        pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        char piece[16384];
        while (Clock::now() < idleUntil && !Stopping()) {
            const int ready = poll(fds, 2, 200);
            if (ready < 0 && errno != EINTR) return;
            // When ready is 0 (a timeout) or -1 from an interrupt, no side is read.
            for (int i = 0; i < 2 && ready > 0; ++i) {
                if (fds[i].revents == 0) continue;
                const ssize_t got = recv(fds[i].fd, piece, sizeof piece, 0);
                if (got <= 0) return;
                if (!SendAll(fds[1 - i].fd, std::string_view(piece, static_cast<size_t>(got)))) {
                    return;
                }
                idleUntil = Clock::now() + kTunnelIdle;
            }
        }
    }

    GatedServer& server;
    const ConnectionLimits limits;
    // Slot 0 is polled by Poll and slot 1 is written by Wake.
    int wake[2] = {-1, -1};
    std::mutex mutex;
    std::condition_variable workAvailable;
    bool stopping = false;
    // The last waitingSince handed out.
    uint64_t order = 0;
    // Open connections in any state (waiting, ready or being answered), counted in Admit and
    // uncounted in Close.
    size_t open = 0;
    std::map<std::string, size_t> perClient;
    // Connections waiting for a head, oldest first by order number.
    std::map<uint64_t, std::unique_ptr<Connection>> waiting;
    // Connections with a complete head, taken from the front by workers.
    std::deque<std::unique_ptr<Connection>> ready;
    std::thread poller;
    std::vector<std::thread> workers;
};

// Replacing the task queue makes httplib's accept loop call process_and_close_socket on the accept
// thread itself.
GatedServer::GatedServer(ConnectionLimits limits) : limits_(limits) {
    new_task_queue = [] { return new RunAtOnce; };
}

GatedServer::~GatedServer() = default;

void GatedServer::StartConnections() {
    // A second call keeps the Gate that is already running.
    if (!gate_) gate_ = std::make_unique<Gate>(*this, limits_);
}

// Destroying the Gate stops and joins its threads and closes every connection.
void GatedServer::EndConnections() { gate_.reset(); }

// Without StartConnections, accepted sockets are closed at once. Returns true in every case,
// leaving the socket's closing to the Gate.
bool GatedServer::process_and_close_socket(socket_t sock) {
    if (gate_) {
        gate_->Admit(sock);
    } else {
        close(sock);
    }
    return true;
}

// A connection is kept only when the request was handled and process_request did not set closed.
bool GatedServer::AnswerOne(httplib::Stream& stream, bool lastOnConnection) {
    bool closed = false;
    const bool answered = process_request(stream, lastOnConnection, closed, nullptr);
    return answered && !closed;
}

}  // namespace kelbo::sandbox
