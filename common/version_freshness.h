#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Whether the version file is the operator's current word: the signed
// statement beside it says when it was signed and until when it holds. A
// statement older than the newest one either program has accepted is a
// replay; one past its expiry, or without a good signature, leaves the
// programs working but unsure that they are up to date.
namespace kelbo::update {

// How long a version statement holds unless the operator says otherwise.
inline constexpr int64_t kDefaultStatementDays = 14;
// In the user's data folder: the signing time of the newest version statement
// accepted, shared by the browser and renova.
inline constexpr char kNewestStatementRecord[] = "version-statement";
// Shown once (UTF-8) when the statement cannot vouch for the version file.
inline constexpr char kUnconfirmedNotice[] = "无法确认是否为最新版本";

enum class Freshness { Fresh, Unsigned, Expired, Replayed };

struct FreshnessVerdict {
    Freshness freshness = Freshness::Fresh;
    int64_t signedAt = 0;  // of a statement whose signature held
    std::string reason;    // for the log; empty when fresh
    // A replayed version file is not acted on.
    bool Refused() const { return freshness == Freshness::Replayed; }
    bool Unconfirmed() const { return freshness != Freshness::Fresh; }
};

// The decision, without any I/O. `signature` is the statement's text (none:
// the server has none); `newestSeen` the newest signing time accepted so far
// (0: none).
FreshnessVerdict JudgeVersionStatement(std::string_view versionFile,
                                       const std::optional<std::string>& signature,
                                       const std::string& publicPem, int64_t newestSeen,
                                       int64_t now);

// The newest signing time recorded in `dataFolder` (with trailing "/"); 0
// when none can be read.
int64_t LoadNewestStatement(const std::string& dataFolder);
// Raises that record to `signedAt` (never lowers it); the file is the
// user's alone. A failure is logged, not thrown.
void RecordNewestStatement(const std::string& dataFolder, int64_t signedAt);

// The whole check: fetches the statement beside updateBase's version file,
// judges it against the record in `dataFolder` (empty: none kept), raises the
// record for a fresh or expired one and logs anything unconfirmed.
FreshnessVerdict CheckVersionFreshness(const std::string& updateBase, std::string_view versionFile,
                                       const std::string& publicPem, const std::string& dataFolder,
                                       int64_t now, const std::function<bool()>& keepGoing = {});

}  // namespace kelbo::update
