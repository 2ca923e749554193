/*
 * Decides whether the fetched version file is vouched for by a current signed statement. The
 * newest accepted signing time is kept in a small file in the user's data folder.
 * CheckVersionFreshness fetches the statement, loads that time, lets JudgeVersionStatement decide
 * without I/O, then raises the stored time through RecordNewestStatement. The checks run in order:
 * signature, then replay, then expiry. An expired replay is therefore reported as Replayed.
 */
#include "common/version_freshness.h"

#include <algorithm>

#include "common/error.h"
#include "common/files.h"
#include "common/log.h"
#include "common/signed_statement.h"
#include "common/text.h"
#include "common/update_contract.h"
#include "common/update_fetch.h"

namespace kelbo::update {

FreshnessVerdict JudgeVersionStatement(std::string_view versionFile,
                                       const std::optional<std::string>& signature,
                                       const std::string& publicPem, int64_t newestSeen,
                                       int64_t now) {
    // A missing statement and a bad signature both give Unsigned with signedAt 0, so neither ever
    // raises the stored time.
    if (!signature) return {Freshness::Unsigned, 0, "the version file comes without a statement"};
    signing::Statement statement;
    try {
        statement = signing::VerifyStatement(versionFile, *signature, signing::kVersionStatement,
                                             publicPem);
    } catch (const signing::SignatureError& e) {
        return {Freshness::Unsigned, 0, e.what()};
    }
    // Equal times pass, so fetching the same statement again is no replay. With newestSeen 500, a
    // statement signed at 499 is Replayed.
    if (statement.signedAt < newestSeen) {
        return {Freshness::Replayed, statement.signedAt,
                "refused a replayed version statement signed at " +
                    std::to_string(statement.signedAt) + ", older than the one signed at " +
                    std::to_string(newestSeen)};
    }
    // expiresAt 0 means no expiry. At exactly expiresAt the statement already counts as expired.
    if (statement.expiresAt != 0 && now >= statement.expiresAt) {
        return {Freshness::Expired, statement.signedAt,
                "the version statement expired at " + std::to_string(statement.expiresAt) +
                    " (now " + std::to_string(now) + ")"};
    }
    return {Freshness::Fresh, statement.signedAt, {}};
}

int64_t LoadNewestStatement(const std::string& dataFolder) {
    try {
        std::optional<std::string> text =
            ReadWholeFileIfPresent(dataFolder + kNewestStatementRecord, kMaxVersionBytes);
        if (!text) return 0;
        // The time is parsed with the release-number rules: decimal digits only, at most eighteen,
        // zero allowed.
        if (std::optional<uint64_t> at = ParseReleaseNumber(Trim(*text), true)) {
            return static_cast<int64_t>(*at);
        }
        log::Warning(log::Area::Updater,
                     std::string(kNewestStatementRecord) + " holds no time; taken as none");
    } catch (const KelboError& e) {
        log::Warning(log::Area::Updater, e.what());
    }
    return 0;
}

void RecordNewestStatement(const std::string& dataFolder, int64_t signedAt) {
    // The record only ever rises: with 700 stored, a signedAt of 600 leaves it untouched.
    if (signedAt <= LoadNewestStatement(dataFolder)) return;
    try {
        WriteFileAtomically(dataFolder + kNewestStatementRecord, std::to_string(signedAt) + "\n",
                            FileAccess::OwnerOnly);
    } catch (const KelboError& e) {
        log::Warning(log::Area::Updater,
                     std::string("cannot record the version statement's time: ") + e.what());
    }
}

FreshnessVerdict CheckVersionFreshness(const std::string& updateBase, std::string_view versionFile,
                                       const std::string& publicPem, const std::string& dataFolder,
                                       int64_t now, const std::function<bool()>& keepGoing) {
    const std::optional<std::string> signature = FetchVersionStatement(updateBase, keepGoing);
    const int64_t newestSeen = dataFolder.empty() ? 0 : LoadNewestStatement(dataFolder);
    FreshnessVerdict verdict =
        JudgeVersionStatement(versionFile, signature, publicPem, newestSeen, now);
    // Expired verdicts still raise the record because their signature held. Replayed ones never
    // do, and signedAt > 0 leaves out Unsigned ones.
    if (!dataFolder.empty() && !verdict.Refused() && verdict.signedAt > 0) {
        RecordNewestStatement(dataFolder, verdict.signedAt);
    }
    // Every verdict but Fresh is logged with its reason.
    if (verdict.Unconfirmed()) log::Warning(log::Area::Updater, verdict.reason);
    return verdict;
}

}  // namespace kelbo::update
