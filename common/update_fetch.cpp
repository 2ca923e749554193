#include "common/update_fetch.h"

#include "common/error.h"
#include "common/http.h"
#include "common/update_contract.h"

namespace kelbo::update {

std::optional<std::string> FetchVersionFile(const std::string& updateBase,
                                            const std::function<bool()>& keepGoing) {
    if (updateBase.empty()) return std::nullopt;
    http::Options options;
    options.connectTimeoutMs = kVersionConnectTimeoutMs;
    options.stallTimeoutMs = kVersionStallTimeoutMs;
    // Start-up waits for this request: bound it.
    options.totalTimeoutMs = kVersionTotalTimeoutMs;
    // A redirect here is a captive portal or a moved server, not a version.
    options.followRedirects = false;
    options.maxBodyBytes = http::kMaxVersionFileBytes;
    if (keepGoing) options.progress = [keepGoing](uint64_t, uint64_t) { return keepGoing(); };
    options.headers = {"Accept: text/html, */*"};
    options.userAgent = "Mozilla/3.0 (compatible; Indy Library)";
    try {
        http::Response response = http::Get(VersionFileUrl(updateBase), options);
        if (response.status < 200 || response.status >= 300) return std::nullopt;
        return std::move(response.body);
    } catch (const KelboError&) {
        return std::nullopt;
    }
}

}  // namespace kelbo::update
