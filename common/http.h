#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace kelbo::http {

// The largest body accepted for each kind of small answer; each is many times
// what a sound server sends.
inline constexpr uint64_t kMaxVersionFileBytes = 64 * 1024;
inline constexpr uint64_t kMaxAppConfigBytes = 1024 * 1024;
inline constexpr uint64_t kMaxCommissionAnswerBytes = 1024 * 1024;

// Blocking GET on libcurl, one handle per request. Honours http_proxy/no_proxy
// like every curl program (that is how tests and the demo reach the sandbox).
// Only http and https are spoken; https checks the server's certificate.
struct Options {
    bool followRedirects = true;
    std::vector<std::string> headers;  // "Name: value"
    std::string userAgent;             // empty: none sent
    long connectTimeoutMs = 5000;      // a dead host fails fast
    long stallTimeoutMs = 15000;       // no byte for this long: give up (whole seconds, at least 1)
    long totalTimeoutMs = 0;           // 0: no overall limit (downloads may be long)
    // More body bytes than this fail the request as soon as they arrive
    // (HttpError, BodyTooLarge()); 0: no limit. Bounds the memory a hostile
    // or broken server can make Get hold.
    uint64_t maxBodyBytes = 0;
    // A transfer that averages fewer than crawlBytesPerSecond over any
    // crawlSeconds in a row ends with an HttpError (0: no such limit).
    uint64_t crawlBytesPerSecond = 0;
    long crawlSeconds = 0;
    // Receives no faster than this (0: as fast as it comes).
    uint64_t maxBytesPerSecond = 0;
    // Called with the bytes received so far and the bytes expected (0 when the
    // server does not say): as bytes arrive, about once a second while the
    // transfer waits (so an abort works even when nothing arrives), and once
    // at the end. Return false to abort the transfer. Runs on the calling thread.
    std::function<bool(uint64_t received, uint64_t total)> progress;
    // Sees every piece of the body, in order, once it is stored (GetToFile:
    // written to the file), so a caller can work on a download while it
    // arrives. Runs on the calling thread; an exception ends the transfer.
    std::function<void(const char* data, size_t size)> onBody;
};

struct Response {
    long status = 0;
    std::string body;  // empty for GetToFile
    std::string effectiveUrl;
};

class HttpError : public KelboError {
  public:
    HttpError(const std::string& message, long status = 0, bool aborted = false,
              bool bodyTooLarge = false)
        : KelboError(message), status_(status), aborted_(aborted), bodyTooLarge_(bodyTooLarge) {}
    // The HTTP status of a refused answer (>= 400, or a 3xx that could not be
    // followed); 0 when no answer came.
    long Status() const { return status_; }
    bool Aborted() const { return aborted_; }
    // The body went over Options::maxBodyBytes.
    bool BodyTooLarge() const { return bodyTooLarge_; }
    // A time-out ended the transfer: connecting, a stall or a crawl.
    bool TimedOut() const { return timedOut_; }
    // The errno of a failed write of the body (GetToFile), else 0.
    int WriteErrno() const { return writeErrno_; }

    HttpError& WithTimeOut() {
        timedOut_ = true;
        return *this;
    }
    HttpError& WithWriteErrno(int error) {
        writeErrno_ = error;
        return *this;
    }

  private:
    long status_;
    bool aborted_;
    bool bodyTooLarge_;
    bool timedOut_ = false;
    int writeErrno_ = 0;
};

// The URL may hold blanks and raw 8-bit bytes (a signed gateway request does):
// they go on the wire percent-encoded, so the server decodes the very bytes.
// Throws HttpError on a transport failure, an HTTP status >= 400, or abort.
// Redirects: with followRedirects on, a 3xx that cannot be followed (no
// Location, too many hops) is an HttpError too. With followRedirects off, a
// 3xx is no error: it comes back as the Response (status 301, 302, ..., the
// body as sent) and the caller decides.
Response Get(const std::string& url, const Options& options = {});

// The same, the body streamed into `path` (created or truncated). On any
// failure the file is removed and HttpError thrown.
Response GetToFile(const std::string& url, const std::string& path, const Options& options = {});

// A POST of `body` (sent as `contentType`), answered as Get answers; for
// small bodies held in memory. Redirects are not followed whatever the options say.
Response Post(const std::string& url, std::string_view body, const std::string& contentType,
              const Options& options = {});

// Percent-encodes every byte <= 0x20 or >= 0x7F ("%20", "%E4"); every other
// byte, "%" and existing escapes included, stays as it is. Get and GetToFile
// apply it to their URL.
std::string EscapeUrlBytes(std::string_view url);

}  // namespace kelbo::http
