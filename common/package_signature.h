#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "common/error.h"

// Ed25519 signatures of update packages. A signature covers the package's
// SHA-256 and the version text it is released as, so an old signed package
// cannot be offered as a newer version. The signature file ("renova.zip.sig")
// is three text lines: a format line, "version TEXT" and "ed25519 HEX".
namespace kelbo::signing {

class SignatureError : public KelboError {
  public:
    using KelboError::KelboError;
};

struct KeyPair {
    std::string privatePem;
    std::string publicPem;
};

KeyPair GenerateKeyPair();

// SHA-256 fed piece by piece, so a package is hashed as it arrives.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void Update(const void* data, size_t size);
    std::string Final();  // the 32 raw bytes

  private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// Throws SignatureError when the file cannot be read.
std::string Sha256OfFile(const std::string& path);

// The signature file's text for a package with this digest and version.
// Throws SignatureError for an unusable key or a version with a line break.
std::string SignPackage(const std::string& packageSha256, const std::string& version,
                        const std::string& privatePem);

// Checks the signature file against the package digest and the public key and
// returns the signed version. Throws SignatureError saying why otherwise: a
// malformed file, another key, altered bytes, or (when expectedVersion is
// given) another version; versions are compared without surrounding blanks.
std::string VerifyPackage(const std::string& packageSha256, const std::string& signatureText,
                          const std::string& publicPem,
                          const std::optional<std::string>& expectedVersion = std::nullopt);

// Signature files are a few hundred bytes; anything bigger is refused unread.
inline constexpr size_t kMaxSignatureFileBytes = 4096;

}  // namespace kelbo::signing
