/*
 * Runs the browser's start-up network work: fetching the server's version line and the application
 * configuration, each under the same time limits and optionally checked against a signing key, and
 * deciding whether to hand off to the updater. StartStartupRequests puts each request on a
 * detached thread that delivers exactly one answer into a shared mailbox, and closing that mailbox
 * is what tells requests still under way to give up. The blocking variants (FetchAppConfig,
 * FetchServerVersion, CheckUpdate) run the same fetches with no stop condition. TypedUrlsReader
 * reads other browsers' typed addresses on a thread of its own, and its destructor closes the
 * mailbox before joining that thread.
 */
#include "browser/services/startup_requests.h"

#include <ctime>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>

#include "browser/services/signed_app_config.h"
#include "browser/services/tcommon.h"
#include "common/log.h"
#include "common/package_signature.h"
#include "common/platform.h"
#include "common/text.h"
#include "common/update_contract.h"
#include "common/update_fetch.h"
#include "common/version_freshness.h"
#include "common/zip.h"

namespace kelbo {

namespace {

// Makes keepGoing the transfer's progress callback, so each progress report asks whether to go on;
// with an empty function the options come back unchanged and only the time limits end the
// transfer.
http::Options OptionsUntil(http::Options options, const std::function<bool()>& keepGoing) {
    if (keepGoing) options.progress = [keepGoing](uint64_t, uint64_t) { return keepGoing(); };
    return options;
}

std::optional<std::string> FetchAppConfigWhile(const std::string& appkeyUrl,
                                               const std::function<bool()>& keepGoing) {
    // An empty address counts as no configuration, and no request is made.
    if (appkeyUrl.empty()) return std::nullopt;
    try {
        http::Options options = OptionsUntil(StartupHttpOptions(), keepGoing);
        options.followRedirects = true;
        options.maxBodyBytes = http::kMaxAppConfigBytes;
        http::Response response = http::Get(appkeyUrl, options);
        // Redirects are already followed, so any body with status 300 or above is discarded rather
        // than read as settings.
        if (response.status >= 300) return std::nullopt;  // a redirect that led nowhere
        return std::move(response.body);
    } catch (const std::exception& error) {
        // No configuration: the browser runs without keys and with a share of 0.
        log::Info(log::Area::Browser, std::string("no application configuration: ") + error.what());
        return std::nullopt;
    }
}

std::optional<std::string> FetchServerVersionWhile(const std::string& renovaUrl,
                                                   const std::function<bool()>& keepGoing) {
    std::optional<std::string> body = update::FetchVersionFile(renovaUrl, keepGoing);
    // A body that cannot be read as a version gives none, just as a failed fetch does.
    return body ? update::ParseVersionLine(*body) : std::nullopt;
}

// The version line, when the statement beside the version file lets it count;
// an unconfirmed statement is told first.
std::optional<std::string> FetchTrustedVersion(const std::string& renovaUrl,
                                               const StartupTrust& trust,
                                               const std::shared_ptr<StartupMailbox>& mailbox) {
    // The fetch stops once whoever reads the mailbox has closed it.
    const auto keepGoing = [&mailbox] { return !mailbox->IsClosed(); };
    std::optional<std::string> body = update::FetchVersionFile(renovaUrl, keepGoing);
    std::optional<std::string> version = body ? update::ParseVersionLine(*body) : std::nullopt;
    // Without a key, no freshness check is made and the parsed version is returned as it is.
    if (!version || trust.publicPem.empty()) return version;
    const update::FreshnessVerdict verdict = update::CheckVersionFreshness(
        renovaUrl, *body, trust.publicPem, trust.dataFolder, std::time(nullptr), keepGoing);
    // Goes into the mailbox as an answer of its own, ahead of the Version answer that StartRequest
    // delivers after this function returns; a refused verdict drops the version entirely.
    if (verdict.Unconfirmed()) mailbox->Deliver(StartupRequest::VersionUnconfirmed, verdict.reason);
    if (verdict.Refused()) return std::nullopt;
    return version;
}

// The configuration, when its signature beside it lets it count (see
// TrustAppConfig).
std::optional<std::string> FetchTrustedConfig(const std::string& appkeyUrl,
                                              const StartupTrust& trust,
                                              const std::function<bool()>& keepGoing) {
    std::optional<std::string> text = FetchAppConfigWhile(appkeyUrl, keepGoing);
    // Without a key or without any text, nothing is checked and the fetched result is returned
    // unchanged.
    if (trust.publicPem.empty() || !text) return text;
    std::optional<std::string> signature;
    try {
        http::Options options = OptionsUntil(StartupHttpOptions(), keepGoing);
        options.followRedirects = true;
        options.maxBodyBytes = signing::kMaxSignatureFileBytes;
        // The signature sits at the same address with ".sig" appended, e.g. "cfg.ini" becomes
        // "cfg.ini.sig".
        http::Response response = http::Get(appkeyUrl + ".sig", options);
        // Only a 2xx body counts as a signature; any other status, or a thrown error, leaves it
        // empty, and TrustAppConfig decides what a missing signature means.
        if (response.status >= 200 && response.status < 300) signature = std::move(response.body);
    } catch (const std::exception& error) {
        log::Info(log::Area::Browser,
                  std::string("no signature of the application configuration: ") + error.what());
    }
    return TrustAppConfig(text, signature, trust.publicPem, trust.dataFolder);
}

void StartRequest(StartupRequest request, std::function<std::optional<std::string>()> fetch,
                  const std::shared_ptr<StartupMailbox>& mailbox) {
    try {
        // The fetch is moved in and the mailbox pointer copied, so both outlive this call; the
        // detached thread is never joined.
        std::thread([request, mailbox, fetch = std::move(fetch)] {
            mailbox->Deliver(request, fetch());
        }).detach();
    } catch (const std::system_error&) {
        // std::thread throws system_error when no thread can be started; answering at once on the
        // calling thread keeps the one-answer-per-request rule.
        mailbox->Deliver(request, std::nullopt);  // no thread: as if the server were away
    }
}

}  // namespace

http::Options StartupHttpOptions() {
    http::Options options;
    // The configuration waits as long as the version file may.
    options.connectTimeoutMs = update::kVersionConnectTimeoutMs;
    options.stallTimeoutMs = update::kVersionStallTimeoutMs;
    options.totalTimeoutMs = update::kVersionTotalTimeoutMs;
    return options;
}

std::optional<std::string> FetchAppConfig(const std::string& appkeyUrl) {
    // The empty function means nothing can stop this call early; only the time limits can end it.
    return FetchAppConfigWhile(appkeyUrl, {});
}

void DownloadAppConfig(TCommon& common) {
    // No configuration: the browser runs without keys and with a share of 0.
    if (std::optional<std::string> text = FetchAppConfig(common.AppkeyUrl)) {
        common.LoadAppConfig(*text);
    }
}

std::optional<std::string> FetchServerVersion(const std::string& renovaUrl) {
    return FetchServerVersionWhile(renovaUrl, {});
}

void FinishInterruptedUpdate(const std::string& appDir) {
    // A running renova's temporary files are its own.
    auto updater = platform::AcquireSingleInstance(update::kUpdaterInstance);
    if (!updater) return;
    try {
        // Failures are logged and swallowed, so the update decision still goes ahead.
        const std::string done = zip::RecoverInterruptedInstall(appDir);
        if (!done.empty()) log::Info(log::Area::Browser, done);
    } catch (const std::exception& error) {
        log::Info(log::Area::Browser, std::string("cannot recover an update: ") + error.what());
    }
}

bool UpdateDue(const std::string& appDir, const std::optional<std::string>& serverVersion) {
    // Settled before the record is read, so the installed version reflects a finished or undone
    // installation.
    FinishInterruptedUpdate(appDir);
    std::optional<std::string> record = update::ReadVersionRecord(appDir);
    // The current time lets ShouldHandOff weigh how long ago a recorded failure happened.
    return update::ShouldHandOff(serverVersion, update::ReadInstalledVersion(record).version,
                                 update::ReadFailureRecord(record), std::time(nullptr));
}

bool CheckUpdate(const TCommon& common) {
    return UpdateDue(common.AppDir, FetchServerVersion(common.RenovaUrl));
}

std::string BuildHandOffParameters(const std::string& renovaUrl,
                                   const std::string& programFileName) {
    return update::HandOffArgument(renovaUrl, programFileName);
}

void StartStartupRequests(const std::string& renovaUrl, const std::string& appkeyUrl,
                          const std::shared_ptr<StartupMailbox>& mailbox,
                          const StartupTrust& trust) {
    // Each lambda copies the URLs, the trust and the mailbox, because the caller's references may
    // be gone by the time the threads run.
    StartRequest(
        StartupRequest::Version,
        [renovaUrl, trust, mailbox] { return FetchTrustedVersion(renovaUrl, trust, mailbox); },
        mailbox);
    StartRequest(
        StartupRequest::Configuration,
        [appkeyUrl, trust, mailbox] {
            // The inner lambda refers to the outer lambda's own copy of mailbox, which lives for
            // as long as FetchTrustedConfig runs inside it.
            return FetchTrustedConfig(appkeyUrl, trust,
                                      [&mailbox] { return !mailbox->IsClosed(); });
        },
        mailbox);
}

TypedUrlsReader::TypedUrlsReader(std::shared_ptr<TypedUrlsMailbox> mailbox)
    : mailbox_(std::move(mailbox)) {
    // Holds its own copy of the mailbox, so it stays valid even when the read runs on its own
    // thread.
    const auto read = [mailbox = mailbox_] {
        // Keeps the history read from competing with the first page.
        platform::LowerThisThreadsPriority();
        std::vector<std::string> urls;
        try {
            urls = platform::TypedUrls([&mailbox] { return !mailbox->IsClosed(); });
        } catch (const std::exception& error) {
            // The first tab is open by now: the address bar just goes without them.
            log::Warning(log::Area::Browser,
                         std::string("other browsers' typed addresses not read: ") + error.what());
        }
        // Delivered even after a failure (as an empty list), so the receiver always gets exactly
        // one answer.
        mailbox->Deliver(std::move(urls));
    };
    try {
        thread_ = std::thread(read);
    } catch (const std::system_error&) {
        // With no thread, the read runs here and blocks the constructor, and thread_ stays
        // unjoinable.
        read();
    }
}

TypedUrlsReader::~TypedUrlsReader() {
    // Closing comes first, so the read's stop check turns false and the thread ends soon; the join
    // then waits for it.
    mailbox_->Close();
    if (thread_.joinable()) thread_.join();
}

}  // namespace kelbo
