/*
 * Serves the in-memory update files to tests. The constructor starts a loopback TestServer that
 * sends every GET to Answer, then points http_proxy at it, so a client asking for any host reaches
 * this process. Answer logs each request under the mutex, serves the version file and the optional
 * signatures, and streams the package through a content provider shaped by the trickle, stall and
 * status settings. The destructor raises stopping_ before it destroys the server, so a provider
 * stuck waiting can return, and then it restores the saved proxy variable.
 */
#include "tests/updater/update_server.h"

#include <chrono>
#include <cstdlib>

namespace kelbo::test {
namespace {

// A proxied request names the whole address; a direct one only the path.
std::string PathOf(const httplib::Request& request) {
    std::string path = request.path;
    size_t scheme = path.find("://");
    if (scheme != std::string::npos) {
        size_t slash = path.find('/', scheme + 3);
        path = slash == std::string::npos ? "/" : path.substr(slash);
    }
    return path;
}

}  // namespace

UpdateServer::UpdateServer() {
    server_ = std::make_unique<TestServer>([this](httplib::Server& server) {
        // Allows one request per connection before the server closes it.
        server.set_keep_alive_max_count(1);
        server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            Answer(request, response);
        });
    });
    // The earlier http_proxy is kept for the destructor. The variable is then pointed at this
    // server, and no_proxy is cleared so that no host bypasses it.
    if (const char* proxy = std::getenv("http_proxy")) {
        hadProxy_ = true;
        savedProxy_ = proxy;
    }
    ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(Port())).c_str(), 1);
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
}

void UpdateServer::Answer(const httplib::Request& request, httplib::Response& response) {
    std::string path = PathOf(request);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Logged before routing, so unknown paths and refused package requests still show up in
        // Requests().
        requests_.push_back(request.get_header_value("Host") + " " + path);
    }
    if (path == "/qzConfig/renova/Beta.txt") {
        response.set_content(versionFile_, "text/plain");
        return;
    }
    // When no statement is set, this path falls through to the 404 below, as does the package
    // signature path.
    if (path == "/qzConfig/renova/Beta.txt.sig" && versionStatement_) {
        response.set_content(*versionStatement_, "text/plain");
        return;
    }
    if (path == "/qzConfig/renova/renova.zip.sig" && signature_) {
        response.set_content(*signature_, "text/plain");
        return;
    }
    if (path != "/qzConfig/renova/renova.zip") {
        response.status = 404;
        return;
    }
    // A non-200 status answers with no body and marks the request ended at once; packageSentFully_
    // keeps its earlier value.
    if (packageStatus_ != 200) {
        response.status = packageStatus_;
        packageEnded_ = true;
        return;
    }
    response.set_content_provider(
        package_.size(), "application/zip",
        [this](size_t offset, size_t length, httplib::DataSink& sink) {
            // At the stall point the provider waits while the client can still receive and the
            // server is not stopping, then returns false to abort the response. With the default
            // npos, no offset reaches this branch.
            if (offset >= stallAfter_) {
                while (!stopping_ && sink.is_writable())
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return false;
            }
            // A chunk_ of 0 sends whatever length the library asks for. Example: chunk 1000 with a
            // stall after 2500 gives 1000 bytes at offset 2000, then the cap below cuts it to 500.
            size_t size = chunk_ == 0 ? length : std::min(length, chunk_);
            size = std::min(size, stallAfter_ - offset);
            if (pauseMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs_));
            // Returns false, which aborts the response, once stopping is set or a write fails.
            return !stopping_ && sink.write(package_.data() + offset, size);
        },
        [this](bool success) {
            // Stores the library's success flag for the finished response, then marks the request
            // ended.
            packageSentFully_ = success;
            packageEnded_ = true;
        });
}

UpdateServer::~UpdateServer() {
    // Set first, so a provider in the stall loop or between trickle chunks returns and the server
    // can shut down.
    stopping_ = true;
    server_.reset();
    if (hadProxy_) {
        ::setenv("http_proxy", savedProxy_.c_str(), 1);
    } else {
        ::unsetenv("http_proxy");
    }
}

std::vector<std::string> UpdateServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

}  // namespace kelbo::test
