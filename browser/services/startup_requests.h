#pragma once

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/http.h"
#include "common/mailbox.h"

namespace kelbo {

class TCommon;

// Limits of each start-up request, so that a dead or silent server ends in a
// failure rather than a thread that waits for ever.
http::Options StartupHttpOptions();

// The application configuration's text from AppkeyUrl (redirects followed);
// none on any failure.
std::optional<std::string> FetchAppConfig(const std::string& appkeyUrl);

// Fetches the application configuration into `common`. Every failure is
// silent: the fields keep their values.
void DownloadAppConfig(TCommon& common);

// The server's version: line 1 of RenovaUrl's version file when it can be a
// version; none when it cannot be had (no address, no connection, HTTP error,
// redirect, an error page in its place).
std::optional<std::string> FetchServerVersion(const std::string& renovaUrl);

// An installation into `appDir` that renova did not finish (killed, say) is
// finished or undone, and its temporary files go; nothing while renova runs.
void FinishInterruptedUpdate(const std::string& appDir);

// Whether the browser hands off to renova: the server's version differs from
// the one installed in `appDir` (both trimmed), and no update to that version
// failed within the last day. No server version means no update. An
// interrupted installation is settled first (FinishInterruptedUpdate).
bool UpdateDue(const std::string& appDir, const std::optional<std::string>& serverVersion);

// Fetches the server's version and decides, in one blocking call.
bool CheckUpdate(const TCommon& common);

// The updater's argument: "kelbo|" + trimmed RenovaUrl + "|" + program file name.
std::string BuildHandOffParameters(const std::string& renovaUrl,
                                   const std::string& programFileName);

// VersionUnconfirmed comes before the version when the statement beside the
// version file cannot vouch for it (expired, unsigned, replayed), with why.
enum class StartupRequest { Version, Configuration, VersionUnconfirmed };
// Each start-up request's answer: the server's version, or the configuration's
// text; none when the request failed.
using StartupMailbox = Mailbox<StartupRequest, std::optional<std::string>>;

// What the start-up requests trust: the key the version statement and the
// application configuration are signed with (empty: none is checked) and the
// user's data folder (trailing "/"), where the newest statement's time and the
// last good configuration are kept (empty: none kept).
struct StartupTrust {
    std::string publicPem;
    std::string dataFolder;
};

// Starts the version check and the configuration download, each on a thread
// of its own, and returns at once. Every request delivers exactly one answer
// (none when no thread could be had); once the mailbox is closed, requests
// still under way give up. With a key, a replayed version statement gives no
// version, and a configuration without its good signature gives the last good
// one (see TrustAppConfig).
void StartStartupRequests(const std::string& renovaUrl, const std::string& appkeyUrl,
                          const std::shared_ptr<StartupMailbox>& mailbox,
                          const StartupTrust& trust = {});

// The other browsers' typed addresses (UTF-8), as the platform gives them.
using TypedUrlsMailbox = Mailbox<std::vector<std::string>>;

// Reads them on a thread of its own, so that a large history never holds up
// the first page, and delivers them once (read at once when no thread can be
// had). Closing the mailbox makes the read give up soon; the reader's end
// waits for that, so no copy of a history is left behind.
class TypedUrlsReader {
  public:
    explicit TypedUrlsReader(std::shared_ptr<TypedUrlsMailbox> mailbox);
    ~TypedUrlsReader();
    TypedUrlsReader(const TypedUrlsReader&) = delete;
    TypedUrlsReader& operator=(const TypedUrlsReader&) = delete;

  private:
    std::shared_ptr<TypedUrlsMailbox> mailbox_;
    std::thread thread_;
};

}  // namespace kelbo
