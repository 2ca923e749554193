// The package signature file as renova and kelbo-tool read it: any text is
// refused with a reason or verified, and every version and release signed
// verifies as itself.
#include <algorithm>

#include "common/package_signature.h"
#include "fuzz/fuzz_keys.h"
#include "fuzz/fuzz_support.h"

using namespace kelbo;
using fuzz::kPrivateKey;
using fuzz::kPublicKey;

namespace {

const std::string& PackageDigest() {
    static const std::string digest = [] {
        signing::Sha256 sha;
        sha.Update("package", 7);
        return sha.Final();
    }();
    return digest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(fuzz::Text(data, size));
    try {
        const signing::SignedRelease claim = signing::ReadSignatureClaim(text);
        const signing::SignedRelease verified =
            signing::VerifyPackage(PackageDigest(), text, kPublicKey);
        fuzz::Require(text.find("\nversion " + verified.version) != std::string::npos,
                      "the verified version is the file's");
        fuzz::Require(verified.release == claim.release, "the verified release is the claimed one");
    } catch (const signing::SignatureError&) {
    }

    const std::string version = text.substr(0, std::min<size_t>(text.size(), 64));
    if (version.find_first_of("\r\n") == std::string::npos) {
        const uint64_t release = size % 3 == 0 ? 0 : size;  // both formats
        const std::string signature =
            signing::SignPackage(PackageDigest(), version, release, kPrivateKey);
        const signing::SignedRelease verified =
            signing::VerifyPackage(PackageDigest(), signature, kPublicKey, version);
        fuzz::Require(verified.version == version && verified.release == release,
                      "a signed version and release verify as themselves");
    }
    return 0;
}
