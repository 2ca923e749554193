#pragma once

#include <httplib.h>

#include <map>
#include <string>
#include <thread>

namespace kelbo::test {

// A web site on loopback for the browser tests: fixed pages by path.
class LocalSite {
  public:
    explicit LocalSite(std::map<std::string, std::string> pages) : pages_(std::move(pages)) {
        server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            auto page = pages_.find(request.path);
            if (page == pages_.end()) {
                response.status = 404;
                return;
            }
            response.set_content(page->second, "text/html; charset=utf-8");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~LocalSite() {
        server_.stop();
        thread_.join();
    }
    LocalSite(const LocalSite&) = delete;
    LocalSite& operator=(const LocalSite&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    std::map<std::string, std::string> pages_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// A page with a title and a body.
inline std::string Page(const std::string& title, const std::string& body = {}) {
    return "<!DOCTYPE html><html><head><meta charset='utf-8'><title>" + title +
           "</title></head><body>" + body + "</body></html>";
}

}  // namespace kelbo::test
