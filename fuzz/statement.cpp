// The signed statement beside the version file and the configuration, as the
// browser and renova read it: any text is refused with a reason or verified,
// and whatever is signed verifies as itself and for its purpose only.
#include "common/signed_statement.h"
#include "fuzz/fuzz_support.h"

using namespace kelbo;

namespace {

// The fuzzer's own key pair (as the signature target's); the seed corpus holds
// a statement made with it for the version file below.
constexpr char kPrivateKey[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MC4CAQAwBQYDK2VwBCIEIAc1PGEq5QsZ748oVT1tV2ETtEMlYeCqPIOlpklEyD1N\n"
    "-----END PRIVATE KEY-----\n";
constexpr char kPublicKey[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MCowBQYDK2VwAyEAF/AC70GHS+isb3OTmzt2njZcvmszUd5DYqV/4dsqPPM=\n"
    "-----END PUBLIC KEY-----\n";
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
