/*
 * Holds many TCP connections to a loopback port open with their requests never finished, each
 * bound to one of a range of 127.0.1.x source addresses, for tests and benchmarks of how the
 * sandbox treats slow clients. The constructor raises the open-file limit, connects every socket
 * and then starts one thread that sends the same next byte of a fixed request prefix to all
 * sockets once a second. The destructor stops that thread through the mutex and condition variable
 * before closing the sockets. ClosedByServer polls the sockets without blocking.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kelbo::test {

// A crowd of clients, each sending its request a byte a second and never
// finishing it, from one loopback address or spread over several (the whole
// of 127.0.0.0/8 is loopback). Tests and benchmarks of the sandbox use them.
class SlowClients {
  public:
    // count connections to 127.0.0.1:port from `addresses` source addresses
    // (127.0.1.1, 127.0.1.2, ...), in turn.
    SlowClients(int port, size_t count, size_t addresses) {
        // Four descriptors per client plus 256 spare. For example, 1000 clients ask for a soft
        // limit of 4256.
        RaiseFileLimit(4 * count + 256);
        for (size_t i = 0; i < count; ++i) {
            // Sources cycle through the addresses. With addresses 3, clients 0 to 5 bind .1, .2,
            // .3, .1, .2, .3. addresses is a divisor here, so it must not be zero.
            const std::string source = "127.0.1." + std::to_string(1 + i % addresses);
            sockets_.push_back(Connect(source, port));
        }
        trickle_ = std::thread([this] { Trickle(); });
    }
    ~SlowClients() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        trickle_.join();
        for (int fd : sockets_) close(fd);
    }
    SlowClients(const SlowClients&) = delete;
    SlowClients& operator=(const SlowClients&) = delete;

    // How many of the connections the server has closed so far.
    size_t ClosedByServer() const {
        size_t closed = 0;
        for (int fd : sockets_) {
            pollfd p{fd, POLLIN, 0};
            char byte;
            // A socket that is readable and whose peek returns 0 (end of stream) or an error
            // counts as closed. Data the server sent without closing makes recv positive and is
            // not counted.
            if (poll(&p, 1, 0) == 1 && recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) ++closed;
        }
        return closed;
    }

  private:
    static void RaiseFileLimit(rlim_t wanted) {
        rlimit limit{};
        // Only the soft limit is raised, and it is capped at the hard limit. If either call fails
        // the limit stays as it was, and later connects may then throw.
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted) return;
        limit.rlim_cur = std::min(wanted, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }

    static int Connect(const std::string& source, int port) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) throw std::runtime_error("no socket for a slow client");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, source.c_str(), &address.sin_addr);
        // Binding before connect fixes the source address, while the port stays 0 so the kernel
        // picks one.
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            throw std::runtime_error("cannot bind a slow client to " + source);
        }
        address.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            throw std::runtime_error("a slow client cannot connect");
        }
        return fd;
    }

    void Trickle() {
        static const std::string request = "GET / HTTP/1.1\r\nHost: www.kelbo.com\r\nX-Slow: ";
        std::unique_lock lock(mutex_);
        for (size_t sent = 0; !stop_; ++sent) {
            // Past the end of the prefix, its last byte (a space) repeats forever. The header
            // value therefore never ends and the request never completes.
            const char byte = request[std::min(sent, request.size() - 1)];
            // Sends are non-blocking and raise no SIGPIPE, so a socket the server closed or a full
            // send buffer never stalls or kills the thread.
            for (int fd : sockets_) send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            // The wait releases the lock, which lets the destructor set stop_ and wake the thread
            // at once instead of after up to a second.
            wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_; });
        }
    }

    std::vector<int> sockets_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread trickle_;
};

}  // namespace kelbo::test
