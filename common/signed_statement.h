#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/package_signature.h"

// Detached Ed25519 signatures of the small files the programs fetch and act
// on (the version file, the application configuration), made with the
// package key. A signature covers the file's SHA-256, what the file is for
// (so one kind cannot stand in for another), when it was signed and until
// when it holds. The signature file is text lines: a format line, "for WHAT",
// "signed SECONDS", "expires SECONDS" (0: never) and "ed25519 HEX"; seconds
// count from 1970 (UTC).
namespace kelbo::signing {

inline constexpr char kVersionStatement[] = "version";
inline constexpr char kAppConfigStatement[] = "appconfig";

struct Statement {
    std::string purpose;
    int64_t signedAt = 0;
    int64_t expiresAt = 0;  // 0: does not expire
};

// The signature file's text for `content`. Throws SignatureError for an
// unusable key, a purpose that is not one word, or an expiry before the signing.
std::string SignStatement(std::string_view content, const Statement& statement,
                          const std::string& privatePem);

// Checks the signature file against `content` and the key, and that it was
// made for `purpose`; returns what it states. Throws SignatureError saying
// why otherwise (malformed, too big, another purpose, another key, altered).
Statement VerifyStatement(std::string_view content, std::string_view signatureText,
                          std::string_view purpose, const std::string& publicPem);

}  // namespace kelbo::signing
