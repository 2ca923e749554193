/*
 * Performs HTTP GET and POST requests through libcurl loaded at run time with dlopen, putting the
 * answer into a string or a file. Curl() opens and initialises the library once and throws its
 * stored load error on every later call. PerformOnce sets up one easy handle per request; Transfer
 * carries the state shared with the C callbacks OnData and OnProgress, which record failures
 * instead of throwing. After the transfer, PerformOnce turns those records and libcurl's result
 * into an HttpError in a fixed order. Perform logs each outcome, and Get, Post and GetToFile
 * choose where the body goes.
 */
#include "common/http.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "common/files.h"
#include "common/log.h"
#include "common/percent.h"

namespace kelbo::http {
namespace {

// libcurl is opened on the first request, not when the program starts: its
// chain of libraries costs a browser's start milliseconds on the main thread,
// while the first request runs on a worker anyway.
struct CurlLibrary {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
    // Empty when the library loaded, every function resolved and initialisation succeeded.
    std::string error;  // why it could not be used
};

template <typename Function>
bool Resolve(void* library, const char* name, Function& function) {
    // dlsym returns a plain pointer, which is cast to the exact type of the matching libcurl
    // function.
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

CurlLibrary OpenCurl() {
    CurlLibrary curl;
    // The handle is never closed, so the resolved function pointers stay valid for the life of the
    // process.
    void* library = dlopen(KELBO_CURL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        curl.error = std::string(KELBO_CURL_LIBRARY " cannot be loaded: ") +
                     (reason != nullptr ? reason : "unknown reason");
        return curl;
    }
    // The || chain stops at the first missing symbol and leaves later pointers null; the error set
    // below keeps them from being used.
    if (!Resolve(library, "curl_global_init", curl.globalInit) ||
        !Resolve(library, "curl_easy_init", curl.easyInit) ||
        !Resolve(library, "curl_easy_cleanup", curl.easyCleanup) ||
        !Resolve(library, "curl_easy_setopt", curl.easySetopt) ||
        !Resolve(library, "curl_easy_perform", curl.easyPerform) ||
        !Resolve(library, "curl_easy_getinfo", curl.easyGetinfo) ||
        !Resolve(library, "curl_easy_strerror", curl.easyStrerror) ||
        !Resolve(library, "curl_slist_append", curl.slistAppend) ||
        !Resolve(library, "curl_slist_free_all", curl.slistFreeAll)) {
        curl.error = KELBO_CURL_LIBRARY " lacks a function this program uses";
        return curl;
    }
    const CURLcode result = curl.globalInit(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK) {
        curl.error = std::string("libcurl initialisation failed: ") + curl.easyStrerror(result);
    }
    return curl;
}

// The library, opened and initialised once; throws when it cannot be used.
const CurlLibrary& Curl() {
    // A function-local static is initialised once, even across threads. A failure is cached as
    // well, so loading is never retried.
    static const CurlLibrary curl = OpenCurl();
    if (!curl.error.empty()) throw HttpError(curl.error);
    return curl;
}

struct EasyCleanup {
    // Only called on a handle that exists, which means Curl() already succeeded and will not throw
    // here.
    void operator()(CURL* curl) const { Curl().easyCleanup(curl); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;

struct SlistFree {
    void operator()(curl_slist* list) const { Curl().slistFreeAll(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistFree>;

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

// Where the body goes and what went wrong inside the callbacks (which must
// not throw through libcurl's C frames).
struct Transfer {
    // PerformOnce sets this before the transfer, and every callback reads its limits through it.
    const Options* options = nullptr;
    std::string* body = nullptr;
    std::FILE* file = nullptr;
    const std::string_view* postBody = nullptr;  // null: a GET
    uint64_t bodyBytes = 0;
    bool bodyTooLarge = false;
    // The errno of a failed fwrite, kept for the caller because libcurl reports only a write
    // error.
    int writeErrno = 0;
    bool aborted = false;
    std::exception_ptr callbackError;
    // The current crawl window: when it began and what had arrived by then.
    std::chrono::steady_clock::time_point windowStart = std::chrono::steady_clock::now();
    uint64_t windowBytes = 0;
    bool crawling = false;
};

// True while the transfer keeps up the minimum speed. Windows follow one
// another, so a slow stretch is judged on its own, not averaged with a fast start.
bool KeepsPace(Transfer& transfer, curl_off_t received) {
    const Options& options = *transfer.options;
    // Crawl checking is off when either setting is zero.
    if (options.crawlBytesPerSecond == 0 || options.crawlSeconds <= 0) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - transfer.windowStart < std::chrono::seconds(options.crawlSeconds)) return true;
    const uint64_t bytes = static_cast<uint64_t>(received < 0 ? 0 : received);
    // At 1000 bytes a second over 5 seconds, with a window that began at 20000 bytes: 23000 now is
    // under 5000 more, so the transfer is crawling, while 26000 starts a new window at 26000.
    if (bytes - transfer.windowBytes <
        options.crawlBytesPerSecond * static_cast<uint64_t>(options.crawlSeconds)) {
        transfer.crawling = true;
        return false;
    }
    transfer.windowStart = now;
    transfer.windowBytes = bytes;
    return true;
}

size_t OnData(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    const uint64_t limit = transfer->options->maxBodyBytes;
    // Written as limit minus bodyBytes so the sum cannot overflow. With a limit of 100, 90 bytes
    // taken and a 20-byte chunk, 20 is more than 10, so the chunk is refused.
    if (limit != 0 && bytes > limit - transfer->bodyBytes) {
        transfer->bodyTooLarge = true;
        // Returning fewer bytes than were given makes libcurl stop with CURLE_WRITE_ERROR.
        return 0;
    }
    transfer->bodyBytes += bytes;
    try {
        if (transfer->body) {
            transfer->body->append(data, bytes);
        } else if (std::fwrite(data, 1, bytes, transfer->file) != bytes) {
            transfer->writeErrno = errno;
            return 0;
        }
        if (transfer->options->onBody) transfer->options->onBody(data, bytes);
    } catch (...) {
        transfer->callbackError = std::current_exception();
        return 0;
    }
    return bytes;
}

// True when the caller wants to go on.
bool ReportProgress(Transfer& transfer, curl_off_t received, curl_off_t total) {
    if (!transfer.options->progress) return true;
    try {
        if (transfer.options->progress(static_cast<uint64_t>(received < 0 ? 0 : received),
                                       static_cast<uint64_t>(total < 0 ? 0 : total))) {
            return true;
        }
        transfer.aborted = true;
    } catch (...) {
        transfer.callbackError = std::current_exception();
    }
    return false;
}

int OnProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(user);
    // A nonzero return aborts the transfer. The crawl test comes first, so a slow stream is
    // reported as crawling even when the progress callback would go on.
    if (!KeepsPace(transfer, dlNow)) return 1;
    return ReportProgress(transfer, dlNow, dlTotal) ? 0 : 1;
}

template <typename T>
void SetOpt(CURL* curl, CURLoption option, T value) {
    // curl_easy_setopt is variadic, so T must be exactly the type the option expects: a long, a
    // pointer or a curl_off_t.
    CURLcode rc = Curl().easySetopt(curl, option, value);
    if (rc != CURLE_OK) {
        throw HttpError(std::string("libcurl refused an option: ") + Curl().easyStrerror(rc));
    }
}

Response PerformOnce(const std::string& url, const Options& options, Transfer& transfer) {
    // Each request gets a fresh handle, which EasyHandle frees on every exit path.
    EasyHandle handle(Curl().easyInit());
    if (!handle) throw HttpError("libcurl could not create a handle");
    CURL* curl = handle.get();
    transfer.options = &options;

    const std::string wireUrl = EscapeUrlBytes(url);
    // libcurl writes its detailed message here. The buffer lives until this function returns, past
    // easyPerform.
    char errorText[CURL_ERROR_SIZE] = "";
    SetOpt(curl, CURLOPT_ERRORBUFFER, errorText);
    SetOpt(curl, CURLOPT_URL, wireUrl.c_str());
    // Only http and https are allowed, both for the first URL and for every redirect.
    SetOpt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    SetOpt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // https is verified against the system's certificate store; CURL_CA_BUNDLE
    // (as curl reads it) names other roots to trust instead, never none.
    if (const char* roots = std::getenv("CURL_CA_BUNDLE"); roots && *roots) {
        SetOpt(curl, CURLOPT_CAINFO, roots);
    }
    if (transfer.postBody != nullptr) {
        SetOpt(curl, CURLOPT_POST, 1L);
        SetOpt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
               static_cast<curl_off_t>(transfer.postBody->size()));
        SetOpt(curl, CURLOPT_POSTFIELDS, transfer.postBody->data());
    } else {
        SetOpt(curl, CURLOPT_HTTPGET, 1L);
    }
    SetOpt(curl, CURLOPT_NOSIGNAL, 1L);  // time-outs without SIGALRM: we run on any thread
    SetOpt(curl, CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L);
    SetOpt(curl, CURLOPT_MAXREDIRS, 10L);
    // An empty file name switches on the cookie engine without reading any file.
    SetOpt(curl, CURLOPT_COOKIEFILE, "");  // cookies set by a redirect reach the next hop
    if (options.connectTimeoutMs > 0) {
        SetOpt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    }
    if (options.stallTimeoutMs > 0) {
        SetOpt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Rounded up to whole seconds with at least one: 2500 ms becomes 3 s of under 1 byte a
        // second before timing out.
        SetOpt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, (options.stallTimeoutMs + 999) / 1000));
    }
    if (options.totalTimeoutMs > 0) SetOpt(curl, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
    if (options.maxBodyBytes > 0) {
        // Refused before the transfer when the server announces the size.
        SetOpt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBodyBytes));
    }
    if (options.maxBytesPerSecond > 0) {
        SetOpt(curl, CURLOPT_MAX_RECV_SPEED_LARGE,
               static_cast<curl_off_t>(options.maxBytesPerSecond));
    }
    if (!options.userAgent.empty()) SetOpt(curl, CURLOPT_USERAGENT, options.userAgent.c_str());

    HeaderList headers;
    for (const std::string& header : options.headers) {
        // The list is released before reset because append returns the same head once the list is
        // non-empty; reset alone would free the list it had just been given. When append fails,
        // the old list stays owned by headers.
        curl_slist* extended = Curl().slistAppend(headers.get(), header.c_str());
        if (!extended) throw HttpError("Out of memory for request headers");
        headers.release();
        headers.reset(extended);
    }
    if (headers) SetOpt(curl, CURLOPT_HTTPHEADER, headers.get());

    SetOpt(curl, CURLOPT_WRITEFUNCTION, &OnData);
    SetOpt(curl, CURLOPT_WRITEDATA, &transfer);
    // The progress callback is installed only when a caller callback or a crawl limit needs it.
    if (options.progress || options.crawlBytesPerSecond > 0) {
        SetOpt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
        SetOpt(curl, CURLOPT_XFERINFODATA, &transfer);
        SetOpt(curl, CURLOPT_NOPROGRESS, 0L);
    }

    const std::string what = (transfer.postBody != nullptr ? "POST " : "GET ") + url;
    CURLcode rc = Curl().easyPerform(curl);
    // Callback exceptions come first, so the caller sees the original exception rather than
    // libcurl's resulting error code.
    if (transfer.callbackError) std::rethrow_exception(transfer.callbackError);
    if (transfer.crawling) {
        throw HttpError(what + ": the transfer crawled below " +
                        std::to_string(options.crawlBytesPerSecond) + " bytes a second for " +
                        std::to_string(options.crawlSeconds) + " seconds")
            .WithTimeOut();
    }
    if (transfer.aborted) throw HttpError(what + ": aborted", 0, true);
    // The first case is caught by OnData's own count, the second by libcurl's check of an
    // announced size.
    if (transfer.bodyTooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        throw HttpError(
            what + ": the answer is larger than " + std::to_string(options.maxBodyBytes) + " bytes",
            0, false, true);
    }
    // Only an fwrite failure sets writeErrno; a body that was too large has already been handled
    // above.
    if (rc == CURLE_WRITE_ERROR && transfer.writeErrno != 0) {
        throw HttpError(what + ": cannot write the body: " + std::strerror(transfer.writeErrno))
            .WithWriteErrno(transfer.writeErrno);
    }
    if (rc != CURLE_OK) {
        const std::string reason = errorText[0] ? errorText : Curl().easyStrerror(rc);
        HttpError error(what + ": " +
                        (rc == CURLE_PEER_FAILED_VERIFICATION
                             ? "the server's certificate is not trusted (" + reason + ")"
                             : reason));
        if (rc == CURLE_OPERATION_TIMEDOUT) error.WithTimeOut();
        throw error;
    }

    Response response;
    Curl().easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    char* effective = nullptr;
    if (Curl().easyGetinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
        response.effectiveUrl = effective;
    }
    if (response.status >= 400) {
        throw HttpError(what + ": HTTP status " + std::to_string(response.status), response.status);
    }
    // With following switched on, a 3xx that is still the final status means libcurl did not
    // follow it. With following off, a 3xx comes back as a normal Response.
    if (options.followRedirects && response.status >= 300) {
        throw HttpError(what + ": redirect (HTTP status " + std::to_string(response.status) +
                            ") could not be followed",
                        response.status);
    }
    // A final report with the completed counts; the caller can still refuse the result here.
    if (options.progress) {
        curl_off_t received = 0, total = 0;
        Curl().easyGetinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &received);
        Curl().easyGetinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
        if (!ReportProgress(transfer, received, total)) {
            if (transfer.callbackError) std::rethrow_exception(transfer.callbackError);
            throw HttpError(what + ": aborted", 0, true);
        }
    }
    return response;
}

// Every request leaves a line in the HTTP log, which is quiet unless switched on.
Response Perform(const std::string& url, const Options& options, Transfer& transfer) {
    try {
        Response response = PerformOnce(url, options, transfer);
        // Only successes log a status; failures log the error text and rethrow it.
        log::Info(log::Area::Http, (transfer.postBody != nullptr ? "POST " : "GET ") + url +
                                       ": HTTP status " + std::to_string(response.status));
        return response;
    } catch (const std::exception& error) {
        log::Info(log::Area::Http, error.what());
        throw;
    }
}

}  // namespace

std::string EscapeUrlBytes(std::string_view url) {
    // Bytes 0x21 to 0x7E are kept; space, control characters, DEL and every non-ASCII byte are
    // left to PercentEncode to escape.
    return PercentEncode(url, [](unsigned char byte) { return byte > 0x20 && byte < 0x7F; });
}

Response Get(const std::string& url, const Options& options) {
    Transfer transfer;
    std::string body;
    transfer.body = &body;
    Response response = Perform(url, options, transfer);
    response.body = std::move(body);
    return response;
}

Response Post(const std::string& url, std::string_view body, const std::string& contentType,
              const Options& options) {
    Options posting = options;
    // A redirect after a POST is never followed, so a 3xx comes back to the caller as a Response.
    posting.followRedirects = false;
    posting.headers.push_back("Content-Type: " + contentType);
    posting.headers.push_back("Expect:");  // no wait for a "100 Continue" first
    Transfer transfer;
    std::string answer;
    transfer.body = &answer;
    transfer.postBody = &body;
    Response response = Perform(url, posting, transfer);
    response.body = std::move(answer);
    return response;
}

Response GetToFile(const std::string& url, const std::string& path, const Options& options) {
    // A FIFO there would block the open; a link or a device is not ours to replace.
    try {
        RefuseNonRegularTarget(path);
    } catch (const KelboError& e) {
        throw HttpError(e.what());
    }
    // "wb" creates or empties the file before the request starts.
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        const int error = errno;
        throw HttpError("Cannot write " + path + ": " + std::strerror(error)).WithWriteErrno(error);
    }
    try {
        Transfer transfer;
        transfer.file = file.get();
        Response response = Perform(url, options, transfer);
        // Buffered bytes may only fail to reach the disk now.
        if (std::fclose(file.release()) != 0) {
            const int error = errno;
            throw HttpError("Cannot write " + path + ": " + std::strerror(error))
                .WithWriteErrno(error);
        }
        return response;
    } catch (...) {
        file.reset();
        // The partial or empty file is deleted on every failure, including a failed fclose; reset
        // does nothing on a pointer that was already released.
        std::remove(path.c_str());
        throw;
    }
}

}  // namespace kelbo::http
