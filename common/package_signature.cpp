/*
 * Signs and verifies update packages with Ed25519 keys held as PEM text, through OpenSSL. The key
 * signs a short text message built from the format line, the version, an optional release number
 * and the package's SHA-256 digest. SignPackage writes that claim plus the signature in hex as the
 * signature file. VerifyPackage parses such a file, rebuilds the same message from the claim and
 * the digest it is given, then checks the signature and the expected version. Sha256 and
 * Sha256OfFile compute the digest both sides pass in.
 */
#include "common/package_signature.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <vector>

#include "common/files.h"
#include "common/text.h"
#include "common/update_contract.h"

namespace kelbo::signing {
namespace {

// Also the first line of the signed message, so a signature made for one format never matches a
// message of the other.
constexpr char kFormatLine[] = "KelboIE package signature 1";
// The format with a release number.
constexpr char kReleaseFormatLine[] = "KelboIE package signature 2";
// The fixed size of an Ed25519 signature: the buffer in SignMessage and the length required of a
// parsed signature.
constexpr size_t kSignatureBytes = 64;

// Deleters that free each OpenSSL object on every path, the many throwing ones included.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioFree>;
struct MdContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using MdContext = std::unique_ptr<EVP_MD_CTX, MdContextFree>;

// Takes the oldest queued error and empties the queue, so a later failure does not report a stale
// reason.
std::string OpenSslReason() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "unknown OpenSSL error";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// What the key signs: the format, the version, the release (from the second
// format on) and the package digest. The format line keeps the two apart.
std::string SignedMessage(const std::string& packageSha256, const SignedRelease& signed_) {
    // Release 0 selects the first format, which has no release line. For version "2.1" and release
    // 7 the message is the second format line, "version 2.1", "release 7" and the digest in hex,
    // each ended by a newline.
    if (signed_.release == 0) {
        return std::string(kFormatLine) + "\nversion " + signed_.version + "\nsha256 " +
               ToHex(packageSha256) + "\n";
    }
    return std::string(kReleaseFormatLine) + "\nversion " + signed_.version + "\nrelease " +
           std::to_string(signed_.release) + "\nsha256 " + ToHex(packageSha256) + "\n";
}

Key ReadKey(const std::string& pem, bool isPrivate) {
    // The bound also keeps the size within the int that BIO_new_mem_buf takes.
    if (pem.size() > 16384) throw SignatureError("The key file is too big to be a key");
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) throw SignatureError("Out of memory reading a key");
    Key key(isPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                      : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key) {
        throw SignatureError(std::string("Not a PEM ") + (isPrivate ? "private" : "public") +
                             " key: " + OpenSslReason());
    }
    // Any other key type is refused, which the fixed 64-byte signature buffer relies on.
    if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
        throw SignatureError("The key is not an Ed25519 key");
    }
    return key;
}

std::string WritePem(EVP_PKEY* key, bool isPrivate) {
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio) throw SignatureError("Out of memory writing a key");
    // The private key is written with no cipher, so its PEM has no passphrase.
    const int ok =
        isPrivate ? PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
                  : PEM_write_bio_PUBKEY(bio.get(), key);
    if (ok != 1) throw SignatureError("Cannot write the key: " + OpenSslReason());
    char* data = nullptr;
    // The pointer refers into the BIO's own buffer, so the bytes are copied before the BIO is
    // freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

struct ParsedSignature {
    SignedRelease claim;
    std::string signature;  // raw bytes
};

ParsedSignature ParseSignatureFile(const std::string& text) {
    if (text.empty()) throw SignatureError("The signature file is empty");
    if (text.size() > kMaxSignatureFileBytes) {
        throw SignatureError("The signature file is too big to be a signature");
    }
    std::vector<std::string> lines = SplitLines(text);
    // The first line picks the format: four lines when it is the release format line, otherwise
    // exactly three starting with the first format line.
    const bool numbered = !lines.empty() && lines[0] == kReleaseFormatLine;
    if (lines.size() != (numbered ? 4u : 3u) || (!numbered && lines[0] != kFormatLine)) {
        throw SignatureError("The signature file is malformed: not the lines of its format");
    }
    constexpr std::string_view kVersion = "version ", kRelease = "release ",
                               kSignature = "ed25519 ";
    // The signature line is the last line in both formats.
    const std::string& signatureLine = lines.back();
    if (lines[1].compare(0, kVersion.size(), kVersion) != 0 ||
        signatureLine.compare(0, kSignature.size(), kSignature) != 0) {
        throw SignatureError("The signature file is malformed: no version or signature line");
    }
    ParsedSignature parsed;
    parsed.claim.version = lines[1].substr(kVersion.size());
    if (numbered) {
        std::optional<uint64_t> release =
            lines[2].compare(0, kRelease.size(), kRelease) == 0
                ? update::ParseReleaseNumber(std::string_view(lines[2]).substr(kRelease.size()))
                : std::nullopt;
        // Release 0 is refused because SignedMessage builds the first format's message for it,
        // which would let a first-format signature stand under a second-format file.
        if (!release || *release == 0) {
            throw SignatureError("The signature file is malformed: no release number");
        }
        parsed.claim.release = *release;
    }
    std::optional<std::string> signature =
        FromHex(std::string_view(signatureLine).substr(kSignature.size()));
    // A valid line holds 128 hex digits; an odd length or a non-hex character already fails in
    // FromHex.
    if (!signature || signature->size() != kSignatureBytes) {
        throw SignatureError(
            "The signature file is malformed: the signature is not 64 bytes of hex");
    }
    parsed.signature = *signature;
    return parsed;
}

}  // namespace

// Writes two lower-case digits per byte, high nibble first: byte 0xA5 gives "a5".
std::string ToHex(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// Either case is accepted. Empty text gives an empty string, not nullopt.
std::optional<std::string> FromHex(std::string_view hex) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = nibble(hex[i]), low = nibble(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
    }
    return out;
}

std::string SignMessage(std::string_view message, const std::string& privatePem) {
    Key key = ReadKey(privatePem, true);
    MdContext context(EVP_MD_CTX_new());
    unsigned char signature[kSignatureBytes];
    size_t size = sizeof signature;
    // Ed25519 signs the whole message in one call, so no digest type is given. size comes back as
    // the length written.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), signature, &size,
                       reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1) {
        throw SignatureError("Cannot sign: " + OpenSslReason());
    }
    return std::string(reinterpret_cast<char*>(signature), size);
}

bool VerifyMessage(std::string_view message, std::string_view signature,
                   const std::string& publicPem) {
    Key key = ReadKey(publicPem, false);
    MdContext context(EVP_MD_CTX_new());
    if (!context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        throw SignatureError("Cannot verify: " + OpenSslReason());
    }
    // A wrong or malformed signature only makes the verdict other than 1. The error queue is
    // cleared so that the failure does not leak into a later OpenSslReason.
    const int verdict = EVP_DigestVerify(
        context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
        reinterpret_cast<const unsigned char*>(message.data()), message.size());
    ERR_clear_error();
    return verdict == 1;
}

KeyPair GenerateKeyPair() {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key) throw SignatureError("Cannot make an Ed25519 key: " + OpenSslReason());
    // Returns the private PEM first, then the public PEM, both from the one key.
    return {WritePem(key.get(), true), WritePem(key.get(), false)};
}

// Keeps the OpenSSL context out of the header. Use is: construct, call Update any number of times,
// then call Final once, since the context is never started again.
struct Sha256::Context {
    MdContext md{EVP_MD_CTX_new()};
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    if (!context_->md || EVP_DigestInit_ex(context_->md.get(), EVP_sha256(), nullptr) != 1) {
        throw SignatureError("Cannot start SHA-256: " + OpenSslReason());
    }
}

Sha256::~Sha256() = default;

void Sha256::Update(const void* data, size_t size) {
    if (EVP_DigestUpdate(context_->md.get(), data, size) != 1) {
        throw SignatureError("SHA-256 failed: " + OpenSslReason());
    }
}

std::string Sha256::Final() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context_->md.get(), digest, &size) != 1) {
        throw SignatureError("SHA-256 failed: " + OpenSslReason());
    }
    return std::string(reinterpret_cast<char*>(digest), size);
}

std::string Sha256OfFile(const std::string& path) {
    try {
        InputFile in(path, 0);
        Sha256 sha;
        std::vector<char> buffer(1 << 16);
        // Reads 64 KiB at a time until Read returns 0.
        while (const size_t got = in.Read(buffer.data(), buffer.size()))
            sha.Update(buffer.data(), got);
        return sha.Final();
    } catch (const SignatureError&) {
        throw;
    } catch (const KelboError& e) {
        throw SignatureError(e.what());
    }
}

std::string SignPackage(const std::string& packageSha256, const std::string& version,
                        uint64_t release, const std::string& privatePem) {
    // A line break in the version would add a line to the file and change how it parses, or even
    // supply a release line.
    if (version.find_first_of("\r\n") != std::string::npos) {
        throw SignatureError("The version must be one line");
    }
    if (release > update::kMaxReleaseNumber) {
        throw SignatureError("The release number must be at most " +
                             std::to_string(update::kMaxReleaseNumber));
    }
    const std::string signature =
        SignMessage(SignedMessage(packageSha256, {version, release}), privatePem);
    // The file repeats the claim the signature covers, so a verifier can rebuild the message from
    // the package digest alone.
    const std::string releaseLine =
        release == 0 ? std::string() : "\nrelease " + std::to_string(release);
    return std::string(release == 0 ? kFormatLine : kReleaseFormatLine) + "\nversion " + version +
           releaseLine + "\ned25519 " + ToHex(signature) + "\n";
}

SignedRelease ReadSignatureClaim(const std::string& signatureText) {
    return ParseSignatureFile(signatureText).claim;
}

SignedRelease VerifyPackage(const std::string& packageSha256, const std::string& signatureText,
                            const std::string& publicPem,
                            const std::optional<std::string>& expectedVersion) {
    ParsedSignature parsed = ParseSignatureFile(signatureText);
    // The signature is checked against the claim first, so the version compared below is one the
    // key signed.
    if (!VerifyMessage(SignedMessage(packageSha256, parsed.claim), parsed.signature, publicPem)) {
        throw SignatureError(
            "The signature does not match: the package was altered or signed with another key");
    }
    // Blanks around either version are ignored in the comparison.
    if (expectedVersion && Trim(*expectedVersion) != Trim(parsed.claim.version)) {
        throw SignatureError("The package is signed as version \"" + parsed.claim.version +
                             "\", not \"" + *expectedVersion + "\"");
    }
    return parsed.claim;
}

}  // namespace kelbo::signing
