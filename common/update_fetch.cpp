/*
 * Fetches the server's version file and the signed statement beside it, under tight limits so
 * start-up is never held long. Both requests share SmallFileOptions, which sets fixed time-outs,
 * no redirects and a byte cap. Each request returns nothing for any status outside 2xx or any
 * KelboError from http::Get. They differ in URL, byte cap, total time-out and headers, and in that
 * only a failed statement is logged.
 */
#include "common/update_fetch.h"

#include "common/error.h"
#include "common/http.h"
#include "common/log.h"
#include "common/package_signature.h"
#include "common/update_contract.h"

namespace kelbo::update {

namespace {

// Start-up waits for these requests: bound them. A redirect here is a captive
// portal or a moved server, not the file.
http::Options SmallFileOptions(long totalTimeoutMs, uint64_t maxBytes,
                               const std::function<bool()>& keepGoing) {
    http::Options options;
    options.connectTimeoutMs = kVersionConnectTimeoutMs;
    options.stallTimeoutMs = kVersionStallTimeoutMs;
    options.totalTimeoutMs = totalTimeoutMs;
    options.followRedirects = false;
    options.maxBodyBytes = maxBytes;
    // The byte counts are ignored; keepGoing only decides whether the transfer continues. With no
    // keepGoing, no progress callback is set at all.
    if (keepGoing) options.progress = [keepGoing](uint64_t, uint64_t) { return keepGoing(); };
    return options;
}

}  // namespace

std::optional<std::string> FetchVersionFile(const std::string& updateBase,
                                            const std::function<bool()>& keepGoing) {
    // An empty base sends no request.
    if (updateBase.empty()) return std::nullopt;
    http::Options options =
        SmallFileOptions(kVersionTotalTimeoutMs, http::kMaxVersionFileBytes, keepGoing);
    options.headers = {"Accept: text/html, */*"};
    options.userAgent = "Mozilla/3.0 (compatible; Indy Library)";
    try {
        http::Response response = http::Get(VersionFileUrl(updateBase), options);
        // With redirects off, a 3xx response lands here too and counts as no file.
        if (response.status < 200 || response.status >= 300) return std::nullopt;
        return std::move(response.body);
    } catch (const KelboError&) {
        return std::nullopt;
    }
}

std::optional<std::string> FetchVersionStatement(const std::string& updateBase,
                                                 const std::function<bool()>& keepGoing) {
    if (updateBase.empty()) return std::nullopt;
    try {
        http::Response response = http::Get(
            VersionFileUrl(updateBase) + ".sig",
            SmallFileOptions(kSignatureTotalTimeoutMs, signing::kMaxSignatureFileBytes, keepGoing));
        if (response.status < 200 || response.status >= 300) return std::nullopt;
        return std::move(response.body);
    } catch (const KelboError& e) {
        // Only the statement's failure is logged, at info level, since a missing statement is
        // judged later as unsigned.
        log::Info(log::Area::Updater, std::string("no version statement: ") + e.what());
        return std::nullopt;
    }
}

}  // namespace kelbo::update
