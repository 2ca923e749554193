#include "common/update_contract.h"

#include <vector>

#include "common/error.h"
#include "common/files.h"
#include "common/ini.h"
#include "common/ini_writer.h"
#include "common/log.h"
#include "common/text.h"

namespace kelbo::update {

std::string VersionFileUrl(const std::string& updateBase) {
    return updateBase + "/qzConfig/renova/Beta.txt";
}

std::string PackageUrl(const std::string& updateBase) {
    return updateBase + "/qzConfig/renova/renova.zip";
}

std::string SignatureUrl(const std::string& updateBase) { return PackageUrl(updateBase) + ".sig"; }

std::optional<std::string> ParseVersionLine(std::string_view body) {
    std::vector<std::string> lines = SplitLines(body);
    if (lines.empty()) return std::nullopt;
    const std::string& line = lines[0];
    if (line.size() > kMaxVersionBytes || Trim(line).empty()) return std::nullopt;
    for (unsigned char c : line) {
        if (c < 0x20 || c == 0x7F || c == '<' || c == '>') return std::nullopt;
    }
    return line;
}

std::optional<ServerVersion> ParseVersionFile(std::string_view body) {
    std::optional<std::string> version = ParseVersionLine(body);
    std::vector<std::string> lines = SplitLines(body);
    if (!version || lines.size() < 2) return std::nullopt;
    return ServerVersion{*version, lines[1]};
}

std::optional<std::string> ReadVersionRecord(const std::string& appDir) {
    // Through the one reader of outside files: a FIFO in its place must not hang the start.
    try {
        return ReadWholeFileIfPresent(appDir + kVersionRecord, 64 * 1024);
    } catch (const KelboError& e) {
        log::Warning(log::Area::Updater, e.what());
        return std::nullopt;
    }
}

InstalledVersion ReadInstalledVersion(const std::optional<std::string>& betaIniText) {
    if (!betaIniText) return {};
    IniText ini(*betaIniText);
    return {ini.ReadString("Edition", "V", kDefaultInstalledVersion),
            ini.ReadString("Edition", "t", kDefaultInstalledTime)};
}

InstalledVersion LoadInstalledVersion(const std::string& appDir) {
    return ReadInstalledVersion(ReadVersionRecord(appDir));
}

std::optional<FailureRecord> ReadFailureRecord(const std::optional<std::string>& betaIniText) {
    if (!betaIniText) return std::nullopt;
    IniText ini(*betaIniText);
    std::string version = ini.ReadString("Failure", "v", "");
    std::string at = Trim(ini.ReadString("Failure", "at", ""));
    if (version.empty() || at.empty() || at.size() > 18) return std::nullopt;
    int64_t seconds = 0;
    for (char c : at) {
        if (c < '0' || c > '9') return std::nullopt;
        seconds = seconds * 10 + (c - '0');
    }
    return FailureRecord{version, seconds};
}

void RecordFailure(const std::string& appDir, const std::string& version, int64_t now) {
    try {
        WriteIniKeys(appDir + kVersionRecord, "Failure",
                     {{"v", version}, {"at", std::to_string(now)}});
    } catch (const std::exception&) {
        // A read-only folder: the next start tries again, as before.
    }
}

bool ShouldHandOff(const std::optional<std::string>& serverVersion,
                   const std::string& installedVersion, const std::optional<FailureRecord>& failure,
                   int64_t now) {
    if (!serverVersion) return false;
    const std::string offered = Trim(*serverVersion);
    if (offered == Trim(installedVersion)) return false;
    // A clock set back counts as recent: better a day without updates than a lock-out.
    const bool failedRecently =
        failure && Trim(failure->version) == offered && now - failure->at < kFailureQuietSeconds;
    return !failedRecently;
}

}  // namespace kelbo::update
