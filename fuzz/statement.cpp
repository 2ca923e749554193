// The signed statement beside the version file and the configuration, as the
// browser and renova read it: any text is refused with a reason or verified,
// and whatever is signed verifies as itself and for its purpose only.
#include "common/signed_statement.h"
#include "fuzz/fuzz_keys.h"
#include "fuzz/fuzz_support.h"

using namespace kelbo;
using fuzz::kPrivateKey;
using fuzz::kPublicKey;

namespace {

constexpr char kVersionFile[] = "v2.0 Build 251\r\n2026-12-01\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(fuzz::Text(data, size));
    try {
        const signing::Statement statement =
            signing::VerifyStatement(kVersionFile, text, signing::kVersionStatement, kPublicKey);
        fuzz::Require(statement.purpose == signing::kVersionStatement, "verified for its purpose");
    } catch (const signing::SignatureError&) {
    }

    // Any content signed verifies as itself, and not as the other kind of file.
    const int64_t signedAt = 1 + static_cast<int64_t>(size);
    const std::string signature = signing::SignStatement(
        text, {signing::kAppConfigStatement, signedAt, size % 2 ? 0 : signedAt + 60}, kPrivateKey);
    const signing::Statement verified =
        signing::VerifyStatement(text, signature, signing::kAppConfigStatement, kPublicKey);
    fuzz::Require(verified.signedAt == signedAt, "a signed time verifies as itself");
    bool refused = false;
    try {
        signing::VerifyStatement(text, signature, signing::kVersionStatement, kPublicKey);
    } catch (const signing::SignatureError&) {
        refused = true;
    }
    fuzz::Require(refused, "a configuration's signature is no version statement");
    return 0;
}
