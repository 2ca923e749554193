// Package signatures for a build without OpenSSL (the Windows core build):
// every call fails with one clear message instead of the commands going missing.

#include "common/package_signature.h"
#include "common/signed_statement.h"

namespace kelbo::signing {
namespace {

[[noreturn]] void Unsupported() {
    throw SignatureError("this build of the program has no package signature support");
}

}  // namespace

struct Sha256::Context {};

KeyPair GenerateKeyPair() { Unsupported(); }

Sha256::Sha256() { Unsupported(); }
Sha256::~Sha256() = default;
void Sha256::Update(const void*, size_t) { Unsupported(); }
std::string Sha256::Final() { Unsupported(); }

std::string Sha256OfFile(const std::string&) { Unsupported(); }

std::string SignPackage(const std::string&, const std::string&, uint64_t, const std::string&) {
    Unsupported();
}

SignedRelease ReadSignatureClaim(const std::string&) { Unsupported(); }

SignedRelease VerifyPackage(const std::string&, const std::string&, const std::string&,
                            const std::optional<std::string>&) {
    Unsupported();
}

std::string SignStatement(std::string_view, const Statement&, const std::string&) { Unsupported(); }

Statement VerifyStatement(std::string_view, std::string_view, std::string_view,
                          const std::string&) {
    Unsupported();
}

}  // namespace kelbo::signing
