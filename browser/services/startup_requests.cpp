#include "browser/services/startup_requests.h"

#include <fstream>
#include <iterator>

#include "browser/services/tcommon.h"
#include "common/ini.h"
#include "common/log.h"
#include "common/text.h"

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
        options.maxBodyBytes = http::kMaxAppConfigBytes;
        http::Response response = http::Get(common.AppkeyUrl, options);
        if (response.status >= 300) return;  // a redirect that led nowhere
        common.LoadAppConfig(response.body);
    } catch (const std::exception& error) {
        // No configuration: the browser runs without keys and with a share of 0.
        log::Info(log::Area::Browser, std::string("no application configuration: ") + error.what());
    }
}

std::string LocalVersion(const std::string& appDir) {
    std::ifstream file(appDir + "Beta.ini", std::ios::binary);
    if (!file) return {};
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return IniText(text).ReadString("Edition", "v", "v2.0 Build 250");
}

bool FetchServerVersion(const std::string& renovaUrl, std::string& version) {
    if (renovaUrl.empty()) return false;
    try {
        http::Options options = StartupHttpOptions();
        options.followRedirects = false;
        options.maxBodyBytes = http::kMaxVersionFileBytes;
        options.headers = {"Accept: text/html, */*"};
        options.userAgent = "Mozilla/3.0 (compatible; Indy Library)";
        http::Response response = http::Get(renovaUrl + "/qzConfig/renova/Beta.txt", options);
        if (response.status < 200 || response.status >= 300) return false;
        std::vector<std::string> lines = SplitLines(response.body);
        if (lines.empty()) return false;
        version = lines[0];
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CheckUpdate(const TCommon& common) {
    std::string local = LocalVersion(common.AppDir);
    std::string remote;
    if (!FetchServerVersion(common.RenovaUrl, remote)) remote = local;
    return Trim(local) != Trim(remote);
}

std::string BuildHandOffParameters(const std::string& renovaUrl,
                                   const std::string& programFileName) {
    return "kelbo|" + Trim(renovaUrl) + "|" + programFileName;
}

}  // namespace kelbo
