#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the browser, renova and the operator tool agree on about a release:
// the files on the update server, the record beside the programs, and when
// the browser hands off to renova.
namespace kelbo::update {

// Every entry of the update package is encrypted with it.
inline constexpr char kPackagePassword[] = "plumvine";
// The version record beside the programs (GBK INI).
inline constexpr char kVersionRecord[] = "Beta.ini";
// The package as stored in the program folder while it is installed.
inline constexpr char kPackageFileName[] = "renova.bug";
// The installed version when "Beta.ini" exists without one.
inline constexpr char kDefaultInstalledVersion[] = "v2.0 Build 250";
inline constexpr char kDefaultInstalledTime[] = "2011-9-9";
// A failed update keeps the browser from handing off to the same version for this long.
inline constexpr int64_t kFailureQuietSeconds = 24 * 60 * 60;
// A longer first line of the version file is no version (an error page, say).
inline constexpr size_t kMaxVersionBytes = 64;

std::string VersionFileUrl(const std::string& updateBase);
std::string PackageUrl(const std::string& updateBase);
std::string SignatureUrl(const std::string& updateBase);

// Line 1 of the version file when it can be a version: at most 64 bytes, no
// control characters, no markup, not blank. Not trimmed.
std::optional<std::string> ParseVersionLine(std::string_view body);

// Line 1 and line 2 of the server's version file, as they are (not trimmed).
struct ServerVersion {
    std::string version;
    std::string time;
};

// Nothing when line 1 is no version or there is no line 2.
std::optional<ServerVersion> ParseVersionFile(std::string_view body);

// What "Beta.ini" records about the installed release.
struct InstalledVersion {
    std::string version;
    std::string time;
};

// Section "Edition", keys "V" and "t" (names match in any case), with the
// defaults for missing keys. No file (nullopt) gives empty texts.
InstalledVersion ReadInstalledVersion(const std::optional<std::string>& betaIniText);
InstalledVersion LoadInstalledVersion(const std::string& appDir);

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
