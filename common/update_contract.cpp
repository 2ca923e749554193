/*
 * Builds and checks what the updater and browser exchange: the server's file addresses, the
 * hand-off argument, the server's version file and the "Beta.ini" record beside the programs. It
 * also holds the rules for whether a release may be installed and whether the browser hands off.
 * Parsers return nothing on bad input. RecordInstalled throws for values its own readers would
 * refuse, so anything written can be read back. ReleaseFloor takes the floor from
 * LoadReleaseRecord when that record exists and from LoadInstalledVersion otherwise, and
 * RefuseRelease compares an offer against it. RecordFailure writes what ReadFailureRecord later
 * hands to ShouldHandOff.
 */
#include "common/update_contract.h"

#include <algorithm>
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

// The signature lives beside the package, under the package's address plus ".sig".
std::string SignatureUrl(const std::string& updateBase) { return PackageUrl(updateBase) + ".sig"; }

int64_t PackageDeadlineSeconds(uint64_t packageBytes) {
    // Worked example: 1 MiB is 1048576 / 32768 = 32 seconds, plus the 120-second grace, for a
    // deadline of 152 seconds. The integer division rounds the size term down.
    return kDownloadGraceSeconds + static_cast<int64_t>(packageBytes / kMinAverageBytesPerSecond);
}

std::optional<uint64_t> ParseReleaseNumber(std::string_view text, bool allowZero) {
    // Eighteen digits at most keeps number * 10 + digit below 2^64, since the largest possible
    // value is eighteen nines. Empty text is no number.
    if (text.empty() || text.size() > 18) return std::nullopt;
    uint64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    // Zero passes only with allowZero, as for a stored "release" key or a stored time.
    if (number == 0 && !allowZero) return std::nullopt;
    return number;
}

std::string HandOffArgument(const std::string& updateBase, const std::string& browserFileName) {
    // Only the base is trimmed. The file name goes in as given, so a "|" in either part would add
    // a token when the argument is read back.
    return "kelbo|" + Trim(updateBase) + "|" + browserFileName;
}

std::vector<std::string> SplitHandOff(std::string_view argument) {
    std::vector<std::string> tokens;
    size_t start = 0;
    // Each bar closes the token before it, so "a||b" gives "a", "" and "b".
    for (size_t bar = argument.find('|'); bar != std::string_view::npos;
         bar = argument.find('|', start)) {
        tokens.emplace_back(argument.substr(start, bar - start));
        start = bar + 1;
    }
    // A trailing bar adds no empty last token: "kelbo|x|" yields two tokens, which
    // ReadHandOffArgument then refuses.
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
    // The length is checked on the untrimmed line, which is also what gets returned. A line of
    // blanks only is refused.
    if (line.size() > kMaxVersionBytes || Trim(line).empty()) return std::nullopt;
    for (unsigned char c : line) {
        // Bytes 0x80 and above pass, so a GBK or UTF-8 version survives. Control bytes and angle
        // brackets mark a broken body or an HTML page.
        if (c < 0x20 || c == 0x7F || c == '<' || c == '>') return std::nullopt;
    }
    return line;
}

namespace {

// Digits only, within [low, high].
bool NumberIn(std::string_view digits, int low, int high) {
    // Four digits at most keeps int from overflowing and still fits a four-digit year.
    if (digits.empty() || digits.size() > 4) return false;
    int number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    return number >= low && number <= high;
}

// "a<sep>b<sep>c..." cut at every separator.
std::vector<std::string_view> Fields(std::string_view text, char separator) {
    std::vector<std::string_view> fields;
    // Empty fields are kept: "1--2" gives three fields with an empty middle one, which NumberIn
    // then refuses.
    for (size_t at = text.find(separator); at != std::string_view::npos;
         at = text.find(separator)) {
        fields.push_back(text.substr(0, at));
        text.remove_prefix(at + 1);
    }
    fields.push_back(text);
    return fields;
}

bool IsDate(std::string_view text) {
    const std::vector<std::string_view> parts = Fields(text, '-');
    // The year needs exactly four digits in 1900–9999. Month and day take one or two digits, so
    // "7" and "07" both pass. The day is not checked against the month's length.
    return parts.size() == 3 && parts[0].size() == 4 && NumberIn(parts[0], 1900, 9999) &&
           parts[1].size() <= 2 && NumberIn(parts[1], 1, 12) && parts[2].size() <= 2 &&
           NumberIn(parts[2], 1, 31);
}

bool IsClock(std::string_view text) {
    const std::vector<std::string_view> parts = Fields(text, ':');
    // Hours take one or two digits, minutes and seconds exactly two: "9:05" passes, "9:5" fails.
    if (parts.size() < 2 || parts.size() > 3) return false;
    if (parts[0].size() > 2 || !NumberIn(parts[0], 0, 23)) return false;
    for (size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].size() != 2 || !NumberIn(parts[i], 0, 59)) return false;
    }
    return true;
}

}  // namespace

bool IsReleaseTime(std::string_view line) {
    if (line.size() > kMaxTimeBytes) return false;
    const std::string time = Trim(line);
    // Only the first blank splits date from clock. A second blank ends up inside the clock part,
    // and IsClock refuses it.
    const size_t blank = time.find(' ');
    if (blank == std::string::npos) return IsDate(time);
    return IsDate(std::string_view(time).substr(0, blank)) &&
           IsClock(std::string_view(time).substr(blank + 1));
}

std::optional<ServerVersion> ParseVersionFile(std::string_view body) {
    std::optional<std::string> version = ParseVersionLine(body);
    std::vector<std::string> lines = SplitLines(body);
    // Both lines are judged and returned untrimmed. A body with only one line is no version file.
    if (!version || lines.size() < 2 || !IsReleaseTime(lines[1])) return std::nullopt;
    return ServerVersion{*version, lines[1]};
}

std::optional<std::string> ReadVersionRecord(const std::string& appDir) {
    // Through the one reader of outside files: a FIFO in its place must not hang the start.
    try {
        // An oversized or unreadable record is logged and treated as no record.
        return ReadWholeFileIfPresent(appDir + kVersionRecord, kMaxVersionRecordBytes);
    } catch (const KelboError& e) {
        log::Warning(log::Area::Updater, e.what());
        return std::nullopt;
    }
}

InstalledVersion ReadInstalledVersion(const std::optional<std::string>& betaIniText) {
    // Without a file the result is default-constructed: empty texts and release 0.
    if (!betaIniText) return {};
    IniText ini(*betaIniText);
    // The defaults apply only when the file exists but lacks these keys.
    InstalledVersion installed{ini.ReadString("Edition", "V", kDefaultInstalledVersion),
                               ini.ReadString("Edition", "t", kDefaultInstalledTime)};
    const std::string release = Trim(ini.ReadString("Edition", "release", ""));
    if (!release.empty()) {
        std::optional<uint64_t> number = ParseReleaseNumber(release, true);
        // A value that is no number leaves release at 0 and sets releaseUnreadable, so the caller
        // can warn about it.
        installed.release = number.value_or(0);
        installed.releaseUnreadable = !number;
    }
    return installed;
}

std::string RecordInstalled(const std::optional<std::string>& betaIniText,
                            const InstalledVersion& installed) {
    // ParseVersionLine judges only the first line, so "v1\nx" would pass it. The CR/LF check stops
    // a line break from slipping further INI lines into the record.
    if (!ParseVersionLine(installed.version) ||
        installed.version.find_first_of("\r\n") != std::string::npos) {
        throw KelboError("Not a version to record: \"" + installed.version.substr(0, 80) + "\"");
    }
    if (!IsReleaseTime(installed.time) ||
        installed.time.find_first_of("\r\n") != std::string::npos) {
        throw KelboError("Not a release time to record: \"" + installed.time.substr(0, 80) + "\"");
    }
    const auto record = [&installed](std::string text) {
        text = SetIniKey(text, "Edition", "v", installed.version);
        text = SetIniKey(text, "Edition", "t", installed.time);
        // Release 0 writes no key, so any release key already in the text stays as it was.
        if (installed.release != 0) {
            text = SetIniKey(text, "Edition", "release", std::to_string(installed.release));
        }
        return text;
    };
    std::string text = record(betaIniText.value_or(""));
    // Kept lines must not make the record one its readers refuse.
    if (text.size() > kMaxVersionRecordBytes) text = record("");
    return text;
}

std::optional<uint64_t> LoadReleaseRecord(const std::string& appDir) {
    try {
        std::optional<std::string> text =
            ReadWholeFileIfPresent(appDir + kReleaseRecord, kMaxVersionBytes);
        if (!text) return std::nullopt;
        // allowZero is off here, so a stored 0 counts as no record.
        if (std::optional<uint64_t> release = ParseReleaseNumber(Trim(*text))) return release;
        log::Warning(log::Area::Updater,
                     std::string(kReleaseRecord) + " holds no release number; Beta.ini's counts");
    } catch (const KelboError& e) {
        log::Warning(log::Area::Updater, e.what());
    }
    return std::nullopt;
}

// CR LF ends the line. LoadReleaseRecord trims it off again.
std::string ReleaseRecordText(uint64_t release) { return std::to_string(release) + "\r\n"; }

uint64_t ReleaseFloor(const InstalledVersion& installed, std::optional<uint64_t> ownRecord) {
    // With no record of its own, the floor is Beta.ini's release. That is 0 for installs made
    // before release numbers, so any numbered offer exceeds it.
    if (!ownRecord) return installed.release;
    if (installed.release != *ownRecord) {
        log::Warning(log::Area::Updater, std::string(kVersionRecord) + " records release " +
                                             std::to_string(installed.release) + ", " +
                                             kReleaseRecord + " " + std::to_string(*ownRecord) +
                                             "; the latter counts");
    }
    // The own record wins in both directions. For example, Beta.ini 9 with own record 7 gives a
    // floor of 7, so release 8 is still accepted.
    return *ownRecord;
}

std::optional<std::string> RefuseRelease(uint64_t offered, uint64_t installed) {
    // The offer must be strictly greater: offered 5 with 5 installed is refused, 6 is accepted.
    if (offered > installed) return std::nullopt;
    return "Refused release " + std::to_string(offered) + ": release " + std::to_string(installed) +
           " is installed, and only a greater release number replaces it";
}

InstalledVersion LoadInstalledVersion(const std::string& appDir) {
    InstalledVersion installed = ReadInstalledVersion(ReadVersionRecord(appDir));
    if (installed.releaseUnreadable) {
        log::Warning(log::Area::Updater,
                     std::string(kVersionRecord) + " holds a release that is no release number");
    }
    return installed;
}

std::optional<FailureRecord> ReadFailureRecord(const std::optional<std::string>& betaIniText) {
    if (!betaIniText) return std::nullopt;
    IniText ini(*betaIniText);
    std::string version = ini.ReadString("Failure", "v", "");
    std::optional<uint64_t> at =
        ParseReleaseNumber(Trim(ini.ReadString("Failure", "at", "")), true);
    // A missing version or an unreadable time means no failure record at all.
    if (version.empty() || !at) return std::nullopt;
    return FailureRecord{version, static_cast<int64_t>(*at)};
}

void RecordFailure(const std::string& appDir, const std::string& version, int64_t now) {
    try {
        // A record too big to read stays as it is: rewriting it would lose the installed version.
        const std::string path = appDir + kVersionRecord;
        // This text is built only to measure the size the record would reach. The write itself
        // goes through WriteIniKeys below.
        std::string text = ReadWholeFileIfPresent(path, kMaxVersionRecordBytes).value_or("");
        text = SetIniKey(text, "Failure", "v", version);
        text = SetIniKey(text, "Failure", "at", std::to_string(now));
        if (text.size() > kMaxVersionRecordBytes) {
            throw KelboError(path + " would grow past what its readers take");
        }
        WriteIniKeys(path, "Failure", {{"v", version}, {"at", std::to_string(now)}});
    } catch (const std::exception& e) {
        // A read-only folder: the next start tries again, as before.
        std::fprintf(stderr, "cannot record the failed update: %s\n", e.what());
    }
}

bool ShouldHandOff(const std::optional<std::string>& serverVersion,
                   const std::string& installedVersion, const std::optional<FailureRecord>& failure,
                   int64_t now) {
    if (!serverVersion) return false;
    // Both sides are trimmed, so surrounding blanks or a CR do not make equal versions look
    // different.
    const std::string offered = Trim(*serverVersion);
    if (offered == Trim(installedVersion)) return false;
    // A clock set back counts as recent: better a day without updates than a lock-out.
    const bool failedRecently =
        failure && Trim(failure->version) == offered && now - failure->at < kFailureQuietSeconds;
    return !failedRecently;
}

}  // namespace kelbo::update
