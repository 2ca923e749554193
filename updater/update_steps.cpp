#include "updater/update_steps.h"

#include "common/http.h"
#include "common/ini_writer.h"
#include "common/package_signature.h"
#include "common/update_fetch.h"
#include "common/zip.h"
#include "updater/log_lines.h"

namespace kelbo::renova {

std::optional<update::ServerVersion> FetchServerVersion(const std::string& updateBase) {
    std::optional<std::string> body = update::FetchVersionFile(updateBase);
    if (!body) return std::nullopt;
    return update::ParseVersionFile(*body);
}

void DownloadPackage(const std::string& url, const std::string& file,
                     const std::function<bool(uint64_t, uint64_t)>& progress,
                     uint64_t maxBytesPerSecond,
                     const std::function<void(const char*, size_t)>& onBody) {
    http::Options options;  // connect and stall time-outs; no overall limit for big packages
    options.crawlBytesPerSecond = 1024;
    options.crawlSeconds = 60;
    options.progress = progress;
    options.maxBytesPerSecond = maxBytesPerSecond;
    options.onBody = onBody;
    http::GetToFile(url, file, options);
}

void VerifyDownloadedPackage(const std::string& updateBase, const std::string& packageSha256,
                             const std::string& version, const std::string& publicKeyPem) {
    if (publicKeyPem.empty()) return;
    http::Options options;
    options.totalTimeoutMs = 20000;
    std::string signature;
    options.maxBodyBytes = signing::kMaxSignatureFileBytes;
    try {
        signature = http::Get(update::SignatureUrl(updateBase), options).body;
    } catch (const http::HttpError& e) {
        throw signing::SignatureError("No signature for the package: " + std::string(e.what()));
    }
    signing::VerifyPackage(packageSha256, signature, publicKeyPem, version);
}

namespace {

// File entries as the log names them; folder entries go unreported.
zip::EntryCallback LogNames(const std::function<void(const std::string&)>& onEntry) {
    return [&onEntry](const std::string& name, size_t, size_t) {
        if (!name.empty() && name.back() == '/') return;
        if (onEntry) onEntry(EntryLogName(name));
    };
}

}  // namespace

void ExtractPackage(const std::string& packageFile, const std::string& appDir,
                    const std::function<void(const std::string&)>& onEntry) {
    zip::ExtractAll(packageFile, update::kPackagePassword, appDir, LogNames(onEntry));
}

void FinishExtraction(zip::StreamingExtraction& stream,
                      const std::function<void(const std::string&)>& onEntry) {
    stream.Finish(LogNames(onEntry));
}

void RecordVersion(const std::string& appDir, const update::ServerVersion& version) {
    WriteIniKeys(appDir + update::kVersionRecord, "Edition",
                 {{"v", version.version}, {"t", version.time}});
}

}  // namespace kelbo::renova
