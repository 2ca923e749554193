/*
 * Serves a fixed map of paths to HTML bodies from a loopback TestServer for browser tests, and
 * builds minimal UTF-8 pages from a title and a body. The server's handler reads pages_ through
 * this, so pages_ is declared before server_ and is filled before the server is built.
 */
#pragma once

#include <map>
#include <string>

#include "tests/common/loopback.h"

namespace kelbo::test {

// A web site on loopback for the browser tests: fixed pages by path.
class LocalSite {
  public:
    explicit LocalSite(std::map<std::string, std::string> pages)
        : pages_(std::move(pages)), server_([this](httplib::Server& server) {
              server.Get(".*",
                         [this](const httplib::Request& request, httplib::Response& response) {
                             // The lookup is on the request path alone, so a query string does not
                             // change which page answers. A path not in the map gets a 404 with an
                             // empty body.
                             auto page = pages_.find(request.path);
                             if (page == pages_.end()) {
                                 response.status = 404;
                                 return;
                             }
                             response.set_content(page->second, "text/html; charset=utf-8");
                         });
          }) {}

    int Port() const { return server_.Port(); }
    std::string Url(const std::string& path) const { return server_.Url(path); }

  private:
    std::map<std::string, std::string> pages_;
    TestServer server_;
};

// A page with a title and a body.
inline std::string Page(const std::string& title, const std::string& body = {}) {
    return "<!DOCTYPE html><html><head><meta charset='utf-8'><title>" + title +
           "</title></head><body>" + body + "</body></html>";
}

}  // namespace kelbo::test
