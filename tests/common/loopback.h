#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace kelbo::test {

// A cpp-httplib server on a free loopback port, serving on its own thread
// until the object goes.
class TestServer {
  public:
    explicit TestServer(const std::function<void(httplib::Server&)>& routes,
                        std::unique_ptr<httplib::Server> server = nullptr)
        : server_(server ? std::move(server) : std::make_unique<httplib::Server>()) {
        routes(*server_);
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::yield();
    }
    ~TestServer() {
        server_->stop();
        thread_.join();
    }
    int Port() const { return port_; }
    std::string Url(const std::string& path, const std::string& scheme = "http") const {
        return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

// A loopback socket bound to a free port; listening makes the kernel accept
// connections that nobody ever answers.
class RawSocket {
  public:
    explicit RawSocket(bool listening) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            (listening && listen(fd_, 4) != 0)) {
            throw std::runtime_error("cannot set up a loopback socket");
        }
        port_ = ntohs(address.sin_port);
    }
    ~RawSocket() { close(fd_); }
    int Port() const { return port_; }

  private:
    int fd_;
    int port_ = 0;
};

}  // namespace kelbo::test
