#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/error.h"

namespace kelbo::http {

// Blocking GET on libcurl, one handle per request. Honours http_proxy/no_proxy
// like every curl program (that is how tests and the demo reach the sandbox).
struct Options {
    bool followRedirects = true;
    std::vector<std::string> headers;  // "Name: value"
    std::string userAgent;             // empty: none sent
    long connectTimeoutMs = 5000;      // a dead host fails fast
    long stallTimeoutMs = 15000;       // no byte for this long: give up
    long totalTimeoutMs = 0;           // 0: no overall limit (downloads may be long)
    // Called as bytes arrive (and at the end); return false to abort the transfer.
    std::function<bool(uint64_t received, uint64_t total)> progress;
};

struct Response {
    long status = 0;
    std::string body;
    std::string effectiveUrl;
};

class HttpError : public KelboError {
  public:
    HttpError(const std::string& message, long status = 0, bool aborted = false)
        : KelboError(message), status_(status), aborted_(aborted) {}
    long Status() const { return status_; }  // the HTTP status when the server answered >= 400
    bool Aborted() const { return aborted_; }

  private:
    long status_;
    bool aborted_;
};

// The URL may hold blanks and raw 8-bit bytes (a signed gateway request does):
// they go on the wire percent-encoded, so the server decodes the very bytes.
// Throws HttpError on a transport failure, an HTTP status >= 400 (also an
// unfollowed 3xx when followRedirects is on and it could not be followed), or abort.
Response Get(const std::string& url, const Options& options = {});

// The same, the body streamed into `path` (created or truncated). On any
// failure the file is removed and HttpError thrown.
Response GetToFile(const std::string& url, const std::string& path, const Options& options = {});

}  // namespace kelbo::http
