#include "common/update_contract.h"

#include <cstdio>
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

int64_t PackageDeadlineSeconds(uint64_t packageBytes) {
    return kDownloadGraceSeconds + static_cast<int64_t>(packageBytes / kMinAverageBytesPerSecond);
}

std::optional<uint64_t> ParseReleaseNumber(std::string_view text, bool allowZero) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    uint64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    if (number == 0 && !allowZero) return std::nullopt;
    return number;
}

std::string HandOffArgument(const std::string& updateBase, const std::string& browserFileName) {
    return "kelbo|" + Trim(updateBase) + "|" + browserFileName;
}

std::vector<std::string> SplitHandOff(std::string_view argument) {
    std::vector<std::string> tokens;
    size_t start = 0;
    for (size_t bar = argument.find('|'); bar != std::string_view::npos;
         bar = argument.find('|', start)) {
        tokens.emplace_back(argument.substr(start, bar - start));
        start = bar + 1;
    }
    if (start < argument.size()) tokens.emplace_back(argument.substr(start));
    return tokens;
}

std::optional<HandOff> ReadHandOffArgument(std::string_view argument) {
    std::vector<std::string> tokens = SplitHandOff(argument);
    if (tokens.size() < 3 || tokens[0] != "kelbo") return std::nullopt;
    return HandOff{tokens[1], tokens[2]};
}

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
            ini.ReadString("Edition", "t", kDefaultInstalledTime),
            ParseReleaseNumber(Trim(ini.ReadString("Edition", "release", "")), true).value_or(0)};
}

std::string RecordInstalled(const std::optional<std::string>& betaIniText,
                            const InstalledVersion& installed) {
    std::string text = betaIniText.value_or("");
    text = SetIniKey(text, "Edition", "v", installed.version);
    text = SetIniKey(text, "Edition", "t", installed.time);
    if (installed.release != 0) {
        text = SetIniKey(text, "Edition", "release", std::to_string(installed.release));
    }
    return text;
}

std::optional<std::string> RefuseRelease(uint64_t offered, uint64_t installed) {
    if (offered > installed) return std::nullopt;
    return "Refused release " + std::to_string(offered) + ": release " + std::to_string(installed) +
           " is installed, and only a greater release number replaces it";
}

InstalledVersion LoadInstalledVersion(const std::string& appDir) {
    return ReadInstalledVersion(ReadVersionRecord(appDir));
}

std::optional<FailureRecord> ReadFailureRecord(const std::optional<std::string>& betaIniText) {
    if (!betaIniText) return std::nullopt;
    IniText ini(*betaIniText);
    std::string version = ini.ReadString("Failure", "v", "");
    std::optional<uint64_t> at =
        ParseReleaseNumber(Trim(ini.ReadString("Failure", "at", "")), true);
    if (version.empty() || !at) return std::nullopt;
    return FailureRecord{version, static_cast<int64_t>(*at)};
}

void RecordFailure(const std::string& appDir, const std::string& version, int64_t now) {
    try {
        WriteIniKeys(appDir + kVersionRecord, "Failure",
                     {{"v", version}, {"at", std::to_string(now)}});
    } catch (const std::exception& e) {
        // A read-only folder: the next start tries again, as before.
        std::fprintf(stderr, "cannot record the failed update: %s\n", e.what());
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
