/*
 * Makes and checks detached signature text. Signing builds a message from the format line,
 * purpose, times and the content's digest, signs it, and writes every line but the digest followed
 * by the signature. Verifying parses those lines back, rebuilds the same message from the given
 * content and checks the signature against it, so the digest never travels in the file.
 */
#include "common/signed_statement.h"

#include <vector>

#include "common/text.h"
#include "common/update_contract.h"

namespace kelbo::signing {
namespace {

constexpr char kFormatLine[] = "KelboIE signed statement 1";

std::string Sha256Of(std::string_view content) {
    Sha256 sha;
    sha.Update(content.data(), content.size());
    return sha.Final();
}

// Every line but the signature, then the content's digest.
std::string SignedMessage(std::string_view content, const Statement& statement) {
    return std::string(kFormatLine) + "\nfor " + statement.purpose + "\nsigned " +
           std::to_string(statement.signedAt) + "\nexpires " + std::to_string(statement.expiresAt) +
           "\nsha256 " + ToHex(Sha256Of(content)) + "\n";
}

bool IsWord(std::string_view text) {
    // A purpose is 1 to 32 bytes of lower-case ASCII letters, digits and hyphens: "appconfig"
    // passes, "AppConfig" and "" do not.
    if (text.empty() || text.size() > 32) return false;
    for (char c : text) {
        if (!(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9') && c != '-') return false;
    }
    return true;
}

// "PREFIX SECONDS" with a time the release numbers' digits can hold.
int64_t Seconds(const std::string& line, std::string_view prefix) {
    if (line.compare(0, prefix.size(), prefix) != 0) {
        throw SignatureError("The statement's signature is malformed: no \"" + std::string(prefix) +
                             "\" line");
    }
    std::optional<uint64_t> number =
        update::ParseReleaseNumber(std::string_view(line).substr(prefix.size()), true);
    if (!number) throw SignatureError("The statement's signature is malformed: not a time");
    return static_cast<int64_t>(*number);
}

}  // namespace

std::string SignStatement(std::string_view content, const Statement& statement,
                          const std::string& privatePem) {
    if (!IsWord(statement.purpose)) throw SignatureError("A statement is for one lower-case word");
    // An expiry of 0 means never; any other must be later than the signing, so signedAt 100 with
    // expiresAt 100 is refused.
    if (statement.signedAt <= 0 ||
        (statement.expiresAt != 0 && statement.expiresAt <= statement.signedAt)) {
        throw SignatureError("A statement must expire after it is signed");
    }
    const std::string message = SignedMessage(content, statement);
    const std::string signature = SignMessage(message, privatePem);
    // The file keeps every message line up to the digest line and puts the signature in its place;
    // the verifier recomputes the digest from the content.
    return message.substr(0, message.rfind("sha256 ")) + "ed25519 " + ToHex(signature) + "\n";
}

Statement VerifyStatement(std::string_view content, std::string_view signatureText,
                          std::string_view purpose, const std::string& publicPem) {
    if (signatureText.size() > kMaxSignatureFileBytes) {
        throw SignatureError("The statement's signature is too big to be one");
    }
    const std::vector<std::string> lines = SplitLines(signatureText);
    // Exactly five lines, since SplitLines opens no line after a final line end; an extra blank
    // line or a missing line fails here.
    if (lines.size() != 5 || lines[0] != kFormatLine || lines[1].rfind("for ", 0) != 0 ||
        lines[4].rfind("ed25519 ", 0) != 0) {
        throw SignatureError("The statement's signature is malformed: not the lines of its format");
    }
    // The purpose and times are read from the file; they go into the rebuilt message, so changing
    // any of them makes the check below fail.
    Statement statement{lines[1].substr(4), Seconds(lines[2], "signed "),
                        Seconds(lines[3], "expires ")};
    if (statement.purpose != purpose) {
        throw SignatureError("The signature is for the " + statement.purpose + " file, not the " +
                             std::string(purpose) + " file");
    }
    std::optional<std::string> signature = FromHex(std::string_view(lines[4]).substr(8));
    // The times are returned as read: nothing here compares them with the clock.
    if (!signature || !VerifyMessage(SignedMessage(content, statement), *signature, publicPem)) {
        throw SignatureError(
            "The " + std::string(purpose) +
            " file's signature does not match: altered or signed with another key");
    }
    return statement;
}

}  // namespace kelbo::signing
