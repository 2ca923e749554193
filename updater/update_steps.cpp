#include "updater/update_steps.h"

#include <fstream>
#include <iterator>

#include "common/http.h"
#include "common/ini_writer.h"
#include "common/zip.h"
#include "updater/log_lines.h"

namespace kelbo::renova {

InstalledVersion LoadInstalledVersion(const std::string& appDir) {
    std::ifstream in(appDir + kVersionRecord, std::ios::binary);
    if (!in) return ReadInstalledVersion(std::nullopt);
    return ReadInstalledVersion(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

std::optional<ServerVersion> FetchServerVersion(const std::string& updateBase) {
    http::Options options;
    options.headers = {"Accept: text/html, */*", "Content-Type: text/html"};
    options.userAgent = "Mozilla/3.0 (compatible; Indy Library)";
    // Start-up waits for this request before the window shows: bound it.
    options.totalTimeoutMs = 20000;
    options.maxBodyBytes = http::kMaxVersionFileBytes;
    try {
        return ParseVersionFile(http::Get(VersionFileUrl(updateBase), options).body);
    } catch (const KelboError&) {
        return std::nullopt;
    }
}

void DownloadPackage(const std::string& url, const std::string& file,
                     const std::function<bool(uint64_t, uint64_t)>& progress) {
    http::Options options;  // connect and stall time-outs; no overall limit for big packages
    options.progress = progress;
    http::GetToFile(url, file, options);
}

void ExtractPackage(const std::string& packageFile, const std::string& appDir,
                    const std::function<void(const std::string&)>& onEntry) {
    zip::ExtractAll(packageFile, kPackagePassword, appDir,
                    [&](const std::string& name, size_t, size_t) {
                        if (!name.empty() && name.back() == '/') return;
                        if (onEntry) onEntry(EntryLogName(name));
                    });
}

void RecordVersion(const std::string& appDir, const ServerVersion& version) {
    WriteIniKeys(appDir + kVersionRecord, "Edition", {{"v", version.version}, {"t", version.time}});
}

}  // namespace kelbo::renova
