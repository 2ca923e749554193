#include "browser/services/startup_requests.h"

#include <ctime>

#include "browser/services/tcommon.h"
#include "common/text.h"
#include "common/update_contract.h"

namespace kelbo {

http::Options StartupHttpOptions() {
    http::Options options;
    options.connectTimeoutMs = 5000;
    options.stallTimeoutMs = 10000;
    options.totalTimeoutMs = 20000;
    return options;
}

void DownloadAppConfig(TCommon& common) {
    if (common.AppkeyUrl.empty()) return;
    try {
        http::Options options = StartupHttpOptions();
        options.followRedirects = true;
        http::Response response = http::Get(common.AppkeyUrl, options);
        if (response.status >= 300) return;  // a redirect that led nowhere
        common.LoadAppConfig(response.body);
    } catch (const std::exception&) {
        // No configuration: the browser runs without keys and with a share of 0.
    }
}

bool CheckUpdate(const TCommon& common) {
    std::optional<std::string> body = update::FetchVersionFile(common.RenovaUrl);
    std::optional<std::string> offered = body ? update::ParseVersionLine(*body) : std::nullopt;
    std::optional<std::string> record = update::ReadVersionRecord(common.AppDir);
    return update::ShouldHandOff(offered, update::ReadInstalledVersion(record).version,
                                 update::ReadFailureRecord(record), std::time(nullptr));
}

std::string BuildHandOffParameters(const std::string& renovaUrl,
                                   const std::string& programFileName) {
    return "kelbo|" + Trim(renovaUrl) + "|" + programFileName;
}

}  // namespace kelbo
