#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the browser, renova, the operator tool and the install rules agree on
// about a release: the files on the update server, the record beside the
// programs, the hand-off argument, when the browser hands off to renova, and
// how long and how big the requests may get.
namespace kelbo::update {

// Every entry of the update package is encrypted with it.
inline constexpr char kPackagePassword[] = "plumvine";
// The version record beside the programs (GBK INI).
inline constexpr char kVersionRecord[] = "Beta.ini";
// The name of renova's one-instance guard; held, no installation runs.
inline constexpr char kUpdaterInstance[] = "vnupdate";
// The package as stored in the program folder while it is installed.
inline constexpr char kPackageFileName[] = "renova.bug";
// The installed version when "Beta.ini" exists without one.
inline constexpr char kDefaultInstalledVersion[] = "v2.0 Build 250";
inline constexpr char kDefaultInstalledTime[] = "2011-9-9";
// A failed update keeps the browser from handing off to the same version for this long.
inline constexpr int64_t kFailureQuietSeconds = 24 * 60 * 60;
// A longer first line of the version file is no version (an error page, say),
// and a longer second line no release time.
inline constexpr size_t kMaxVersionBytes = 64;
inline constexpr size_t kMaxTimeBytes = 64;
// "Beta.ini" is read up to this size; no program writes a bigger one.
inline constexpr size_t kMaxVersionRecordBytes = 64 * 1024;
// renova's own record of the highest release it ever installed: one decimal
// line beside the programs, written in the same commit as "Beta.ini".
inline constexpr char kReleaseRecord[] = "renova.release";
// Release numbers are decimal, 1 to this (18 digits: no overflow anywhere).
inline constexpr uint64_t kMaxReleaseNumber = 999'999'999'999'999'999ull;

// Request policy. The version file: start-up waits for it.
inline constexpr long kVersionConnectTimeoutMs = 5000;
inline constexpr long kVersionStallTimeoutMs = 10000;
inline constexpr long kVersionTotalTimeoutMs = 20000;
// The signature beside the package (a few hundred bytes).
inline constexpr long kSignatureTotalTimeoutMs = 20000;
// The package: no bigger than this, however much free space there is...
inline constexpr uint64_t kMaxPackageBytes = 1ull << 30;
// ...and never filling the disk: this much stays free.
inline constexpr uint64_t kFreeSpaceMarginBytes = 32ull << 20;
// A package that crawls below 1 KB/s over any minute is given up...
inline constexpr uint64_t kCrawlBytesPerSecond = 1024;
inline constexpr long kCrawlSeconds = 60;
// ...and so is one that averages less than 32 KB/s after a grace of two minutes.
inline constexpr uint64_t kMinAverageBytesPerSecond = 32 * 1024;
inline constexpr int64_t kDownloadGraceSeconds = 120;

// How long a package of this size may take to arrive, in seconds.
int64_t PackageDeadlineSeconds(uint64_t packageBytes);

// A release number: decimal digits only, 1 to kMaxReleaseNumber (0 too
// when allowZero). Nothing otherwise.
std::optional<uint64_t> ParseReleaseNumber(std::string_view text, bool allowZero = false);

// The hand-off argument: "kelbo|" + the trimmed update base + "|" + the
// browser's file name without folder.
std::string HandOffArgument(const std::string& updateBase, const std::string& browserFileName);

// Tokens of the hand-off argument: every "|" ends a token (empty ones too),
// the text after the last "|" is a token only when it is not empty, nothing
// is trimmed or decoded.
std::vector<std::string> SplitHandOff(std::string_view argument);

struct HandOff {
    std::string updateBase;  // token 2: base address of the update server
    std::string browserExe;  // token 3: file name of the browser beside the updater
};

// The hand-off when the argument is usable: token 1 is "kelbo" (case matters)
// and tokens 2 and 3 are present; further tokens are ignored. Otherwise
// nothing: renova then ends without downloading or installing anything.
std::optional<HandOff> ReadHandOffArgument(std::string_view argument);

std::string VersionFileUrl(const std::string& updateBase);
std::string PackageUrl(const std::string& updateBase);
std::string SignatureUrl(const std::string& updateBase);

// Line 1 of the version file when it can be a version: at most 64 bytes, no
// control characters, no markup, not blank. Not trimmed.
std::optional<std::string> ParseVersionLine(std::string_view body);

// Whether line 2 of the version file is a release time: at most 64 bytes and,
// blanks around it aside, a date Y-M-D (four-digit year), optionally followed
// by a blank and H:MM or H:MM:SS.
bool IsReleaseTime(std::string_view line);

// Line 1 and line 2 of the server's version file, as they are (not trimmed).
struct ServerVersion {
    std::string version;
    std::string time;
};

// Nothing when line 1 is no version or line 2 no release time.
std::optional<ServerVersion> ParseVersionFile(std::string_view body);

// What "Beta.ini" records about the installed release.
struct InstalledVersion {
    std::string version;
    std::string time;
    uint64_t release = 0;  // 0: none recorded (installed before release numbers)
    // A release key that is there but no release number (then release is 0).
    bool releaseUnreadable = false;
};

// Section "Edition", keys "V", "t" and "release" (names match in any case),
// with the defaults for missing keys; a release that is no number counts as
// 0 and is marked unreadable. No file (nullopt) gives empty texts.
InstalledVersion ReadInstalledVersion(const std::optional<std::string>& betaIniText);
// The same from appDir's "Beta.ini"; an unreadable record or release number
// is logged as an error.
InstalledVersion LoadInstalledVersion(const std::string& appDir);

// "Beta.ini"'s text recording `installed` (release 0: no release key
// written), every other line of `betaIniText` kept; GBK, CR LF lines. When
// the other lines would make the record too big to be read back, only the
// new keys are kept. Throws KelboError for a version or time the readers
// would not take back (see ParseVersionLine and IsReleaseTime).
std::string RecordInstalled(const std::optional<std::string>& betaIniText,
                            const InstalledVersion& installed);

// The release renova's own record holds: nothing when it has none (or one
// that is no release number, which is logged).
std::optional<uint64_t> LoadReleaseRecord(const std::string& appDir);
// The text of that record for `release`.
std::string ReleaseRecordText(uint64_t release);

// The release an offered one must exceed: renova's own record when there is
// one (only a verified install writes it), so a damaged, lowered or inflated
// "Beta.ini" neither lets an older release back in nor blocks every later
// one; "Beta.ini"'s release only for an install made before that record.
uint64_t ReleaseFloor(const InstalledVersion& installed, std::optional<uint64_t> ownRecord);

// Why a signed release may not replace the installed one, or nothing when it
// may: its number must be greater than the installed release's.
std::optional<std::string> RefuseRelease(uint64_t offered, uint64_t installed);

// The text of appDir's "Beta.ini", nothing when there is none.
std::optional<std::string> ReadVersionRecord(const std::string& appDir);

// The last update that failed: which version, when (seconds since 1970).
struct FailureRecord {
    std::string version;
    int64_t at = 0;
};

std::optional<FailureRecord> ReadFailureRecord(const std::optional<std::string>& betaIniText);
// Writes section "Failure" of appDir's "Beta.ini". Never throws: a record
// that cannot be written must not hide the failure it records.
void RecordFailure(const std::string& appDir, const std::string& version, int64_t now);

// Whether the browser hands off to renova: the server names a version that
// differs from the installed one (blanks aside), unless an update to that very
// version failed less than a day ago.
bool ShouldHandOff(const std::optional<std::string>& serverVersion,
                   const std::string& installedVersion, const std::optional<FailureRecord>& failure,
                   int64_t now);

}  // namespace kelbo::update
