#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

// Ed25519 signatures of update packages. A signature covers the package's
// SHA-256, the version text it is released as and its release number (grows
// with every release), so an old signed package can neither be offered as
// another version nor installed over a newer release. The signature file
// ("renova.zip.sig") is text lines: a format line, "version TEXT",
// "release N" and "ed25519 HEX". Files of the first format have no release
// line and count as release 0.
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

// What a signature says about the package it signs.
struct SignedRelease {
    std::string version;
    uint64_t release = 0;  // 0: signed before release numbers
};

// The signature file's text for a package with this digest, version and
// release number (0: the first format, without a number, as signatures were
// made before release numbers). Throws SignatureError for an unusable key or
// a version with a line break.
std::string SignPackage(const std::string& packageSha256, const std::string& version,
                        uint64_t release, const std::string& privatePem);

// What the signature file claims, unchecked: enough to refuse an old release
// before its package is fetched. Throws SignatureError on a malformed file.
SignedRelease ReadSignatureClaim(const std::string& signatureText);

// Checks the signature file against the package digest and the public key and
// returns the signed version and release. Throws SignatureError saying why
// otherwise: a malformed file, another key, altered bytes, or (when
// expectedVersion is given) another version; versions are compared without
// surrounding blanks.
SignedRelease VerifyPackage(const std::string& packageSha256, const std::string& signatureText,
                            const std::string& publicPem,
                            const std::optional<std::string>& expectedVersion = std::nullopt);

// The Ed25519 signature (64 raw bytes) of `message`; for the other signed
// files. Throws SignatureError for an unusable key.
std::string SignMessage(std::string_view message, const std::string& privatePem);
// Whether `signature` is the key's over `message`. Throws SignatureError for
// an unusable key.
bool VerifyMessage(std::string_view message, std::string_view signature,
                   const std::string& publicPem);

std::string ToHex(std::string_view bytes);
// Nothing when `hex` is not pairs of hex digits.
std::optional<std::string> FromHex(std::string_view hex);

// Signature files are a few hundred bytes; anything bigger is refused unread.
inline constexpr size_t kMaxSignatureFileBytes = 4096;

}  // namespace kelbo::signing
