/*
 * Decides which application configuration text the browser uses. It verifies the downloaded one
 * against a built-in public key and falls back on a copy kept from the last successful check.
 * Verification failures and file errors are logged as warnings rather than thrown.
 */
#include "browser/services/signed_app_config.h"

#include "common/files.h"
#include "common/http.h"
#include "common/log.h"
#include "common/signed_statement.h"

namespace kelbo {

namespace {

std::optional<std::string> LastGood(const std::string& dataFolder) {
    // Without a data folder nothing is kept, so a refused download leaves no configuration.
    if (dataFolder.empty()) return std::nullopt;
    try {
        std::optional<std::string> kept =
            ReadWholeFileIfPresent(dataFolder + kLastGoodAppConfig, http::kMaxAppConfigBytes);
        if (kept)
            log::Warning(log::Area::Browser, "using the last signed application configuration");
        return kept;
    } catch (const KelboError& e) {
        log::Warning(log::Area::Browser, e.what());
        return std::nullopt;
    }
}

}  // namespace

std::optional<std::string> TrustAppConfig(const std::optional<std::string>& fetched,
                                          const std::optional<std::string>& signature,
                                          const std::string& publicPem,
                                          const std::string& dataFolder) {
    // An absent download returns nullopt even with a key; the kept copy is used only after a
    // refusal.
    if (publicPem.empty() || !fetched) return fetched;
    try {
        if (!signature) throw signing::SignatureError("it comes without a signature");
        signing::VerifyStatement(*fetched, *signature, signing::kAppConfigStatement, publicPem);
    } catch (const signing::SignatureError& e) {
        log::Warning(log::Area::Browser,
                     std::string("application configuration refused: ") + e.what());
        return LastGood(dataFolder);
    }
    // Only a verified text is written, and a failed write still returns it.
    if (!dataFolder.empty()) {
        try {
            WriteFileAtomically(dataFolder + kLastGoodAppConfig, *fetched, FileAccess::OwnerOnly);
        } catch (const KelboError& e) {
            log::Warning(log::Area::Browser, e.what());
        }
    }
    return fetched;
}

}  // namespace kelbo
