// Commands for releases: the update package, its signature and the updater's
// hand-off argument.
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "common/files.h"
#include "common/http.h"
#include "common/package_signature.h"
#include "common/signed_statement.h"
#include "common/text.h"
#include "common/update_contract.h"
#include "common/version_freshness.h"
#include "common/zip.h"
#include "tools/kelbo-tool/cli.h"

namespace kelbo::tool {
namespace {

// File names are bytes of the file system, not program text: undo the
// terminal conversion that every argument went through.
std::string PathArgument(const std::string& inner, const TextMode& mode) {
    // In raw mode the inner value is already the unescaped bytes. Otherwise GbkToUtf8 reverses the
    // Utf8ToGbk that TextMode::In applied in ParseArgs.
    return mode.raw ? inner : GbkToUtf8(inner);
}

// Keys in PEM are a few hundred bytes.
constexpr uint64_t kMaxKeyFileBytes = 16 * 1024;

// Entry names in a package are UTF-8. A release folder copied from Windows
// may hold GBK names: they go in converted, as the updater reads them.
void NamesToUtf8(std::vector<zip::NewEntry>& entries) {
    // A name that is already valid UTF-8 is kept as it is, even when its bytes would also read as
    // GBK.
    for (zip::NewEntry& entry : entries) {
        if (IsValidUtf8(entry.name)) continue;
        std::string converted = GbkToUtf8(entry.name);
        // A replacement character (U+FFFD, in its UTF-8 form) in the converted name is taken as
        // bytes that were not GBK. The error shows the name through Escape so its raw bytes print
        // as \xHH.
        if (converted.find("\xEF\xBF\xBD") != std::string::npos) {
            throw KelboError("Cannot pack \"" + Escape(entry.name) +
                             "\": the name is neither UTF-8 nor GBK");
        }
        entry.name = std::move(converted);
    }
}

// A private key readable by its owner only, never written over an existing one.
void WritePrivateKey(const std::string& path, const std::string& pem) {
#ifdef _WIN32
    // Keys are made where OpenSSL is; this build cannot make one anyway.
    (void)pem;
    throw KelboError("Cannot create " + path +
                     ": this build of the program has no package signature support");
#else
    // O_EXCL makes open fail when the file exists, so an earlier key is never replaced. Mode 0600
    // limits access to the owner, after the umask.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw KelboError("Cannot create " + path + ": " + std::strerror(errno));
    ssize_t written = write(fd, pem.data(), pem.size());
    // When the write is complete, close runs inside this expression, and its failure alone also
    // makes ok false.
    const bool ok = written == static_cast<ssize_t>(pem.size()) && close(fd) == 0;
    if (!ok) {
        // The descriptor is closed here only when the short write kept close from running above.
        // The partial file is then unlinked so no truncated key stays behind.
        if (written != static_cast<ssize_t>(pem.size())) close(fd);
        unlink(path.c_str());
        throw KelboError("Cannot write " + path);
    }
#endif
}

int MakePackage(const Args& a, const TextMode& m, std::ostream& out) {
    const std::string target = PathArgument(a.Require("--out"), m);
    // The three options must be all present or all absent: --sign with --version but without
    // --release makes the second comparison unequal and throws.
    if (a.Has("--sign") != a.Has("--version") || a.Has("--sign") != a.Has("--release")) {
        throw UsageError{"--sign, --version and --release go together"};
    }
    uint64_t release = 0;
    if (a.Has("--release")) {
        std::optional<uint64_t> number = update::ParseReleaseNumber(a.Get("--release"));
        if (!number) {
            throw UsageError{"--release takes a whole number from 1 to " +
                             std::to_string(update::kMaxReleaseNumber)};
        }
        release = *number;
    }
    // The target is checked before any input is read or the archive written.
    RefuseNonRegularTarget(target);
    const std::string signatureFile = target + ".sig";
    std::string privatePem;
    if (a.Has("--sign")) {
        // The signature target is checked and the key read before packing, so a bad key path fails
        // before any archive is written.
        RefuseNonRegularTarget(signatureFile);
        privatePem = ReadWholeFile(PathArgument(a.Require("--sign"), m), kMaxKeyFileBytes);
    }
    // positional[0] is DIR; the command's limits of one positional each way guarantee it exists.
    std::vector<zip::NewEntry> entries = zip::EntriesFromFolder(PathArgument(a.positional[0], m));
    NamesToUtf8(entries);
    // AES-256 unless --zipcrypto is given; both use update::kPackagePassword.
    zip::WriteArchive(target, update::kPackagePassword, entries,
                      a.Has("--zipcrypto") ? zip::Encryption::ZipCrypto : zip::Encryption::Aes256);
    if (a.Has("--sign")) {
        // The signature covers the SHA-256 of the archive just written, together with the version
        // text and release number.
        WriteFileAtomically(signatureFile,
                            signing::SignPackage(signing::Sha256OfFile(target),
                                                 a.Require("--version"), release, privatePem));
    } else {
        // A signature of an earlier package beside this one would only mislead.
        std::remove(signatureFile.c_str());
    }
    out << m.OutBytes(target) << ": " << entries.size() << " entries"
        << (a.Has("--sign") ? ", signed" : "") << "\n";
    return 0;
}

// A version file the programs take, signed with its time and an expiry into
// FILE.sig; run by the operator's daily job, so a frozen mirror shows.
int SignVersion(const Args& a, const TextMode& m, std::ostream& out) {
    const std::string file = PathArgument(a.positional[0], m);
    // ParseReleaseNumber is reused for --days, and the upper limit of 3660 is added here.
    int64_t days = update::kDefaultStatementDays;
    if (a.Has("--days")) {
        std::optional<uint64_t> number = update::ParseReleaseNumber(a.Get("--days"));
        if (!number || *number > 3660)
            throw UsageError{"--days takes a whole number from 1 to 3660"};
        days = static_cast<int64_t>(*number);
    }
    const std::string content = ReadWholeFile(file, http::kMaxVersionFileBytes);
    // The content is validated before signing, so no signature is ever made for a file the
    // programs would refuse.
    if (!update::ParseVersionFile(content)) {
        throw KelboError(file +
                         " is no version file the programs take: line 1 a version, "
                         "line 2 a date Y-M-D");
    }
    // The validity window runs from now to now + days * 86400 seconds, so 14 days gives an expiry
    // 1209600 seconds after signing.
    const int64_t now = std::time(nullptr);
    const std::string signatureFile =
        a.Has("--out") ? PathArgument(a.Get("--out"), m) : file + ".sig";
    WriteStatementSignature(signatureFile, content,
                            {signing::kVersionStatement, now, now + days * 24 * 60 * 60},
                            ReadWholeFile(PathArgument(a.Require("--key"), m), kMaxKeyFileBytes));
    out << m.OutBytes(signatureFile) << ": valid for " << days << " days\n";
    return 0;
}

int VerifyPackage(const Args& a, const TextMode& m, std::ostream& out) {
    const std::string package = PathArgument(a.positional[0], m);
    const std::string publicPem =
        ReadWholeFile(PathArgument(a.Require("--public"), m), kMaxKeyFileBytes);
    // Without --version, expected stays empty and VerifyPackage checks no particular version.
    std::optional<std::string> expected;
    if (a.Has("--version")) expected = a.Get("--version");
    const std::optional<std::string> signature =
        ReadWholeFileIfPresent(package + ".sig", signing::kMaxSignatureFileBytes);
    // A missing .sig file is reported as a SignatureError instead of being read as an empty
    // signature.
    if (!signature) throw signing::SignatureError("No signature file " + package + ".sig");
    const signing::SignedRelease signed_ =
        signing::VerifyPackage(signing::Sha256OfFile(package), *signature, publicPem, expected);
    // The listings are checked as renova checks them before installing.
    zip::CheckListings(package);
    // A release of 0 here marks a package signed before release numbers.
    out << m.Out(signed_.version) << "\nrelease " << signed_.release << "\n";
    return 0;
}

// Beta.ini as renova writes it after an installation: the install rules and
// scripts write the installed release through this.
int RecordVersion(const Args& a, const TextMode& m, std::ostream& out) {
    const std::string target = PathArgument(a.Require("--out"), m);
    RefuseNonRegularTarget(target);
    // The release stays 0 unless --release is given, and 0 later skips renova's own record.
    update::InstalledVersion installed{a.Require("--version"), a.Require("--time"), 0};
    if (a.Has("--release")) {
        std::optional<uint64_t> number = update::ParseReleaseNumber(a.Get("--release"), true);
        if (!number) throw UsageError{"--release takes a whole number"};
        installed.release = *number;
    }
    std::optional<std::string> existing;
    // An existing record is read so that RecordInstalled can keep its other lines.
    if (std::filesystem::exists(target))
        existing = ReadWholeFile(target, update::kMaxVersionRecordBytes);
    WriteFileAtomically(target, update::RecordInstalled(existing, installed));
    out << m.OutBytes(target) << "\n";
    if (installed.release != 0) {
        // renova's own record beside it, which never goes down.
        std::string folder = std::filesystem::path(target).parent_path().string();
        if (!folder.empty()) folder += "/";
        const std::string own = folder + update::kReleaseRecord;
        RefuseNonRegularTarget(own);
        // Taking the maximum keeps the record from going down: installed 3 with 5 recorded writes
        // 5. A missing record counts as 0.
        const uint64_t highest =
            std::max(installed.release, update::LoadReleaseRecord(folder).value_or(0));
        WriteFileAtomically(own, update::ReleaseRecordText(highest));
        out << m.OutBytes(own) << "\n";
    }
    return 0;
}

}  // namespace

// Outside the anonymous namespace, so other files can call it. The target is checked before the
// signature is written atomically.
void WriteStatementSignature(const std::string& signatureFile, const std::string& content,
                             const signing::Statement& statement, const std::string& privatePem) {
    RefuseNonRegularTarget(signatureFile);
    WriteFileAtomically(signatureFile, signing::SignStatement(content, statement, privatePem));
}

// The push order here is the order these commands appear in the help.
void AddPackageCommands(std::vector<Command>& commands) {
    commands.push_back(
        {"sign-version",
         "--key PRIVATE [--days N] [--out SIG] BETA.TXT",
         "Signs the version file the update server offers (Beta.txt) with the package\n"
         "key, with the time of signing and an expiry, into BETA.TXT.sig beside it.\n"
         "Programs built with the key refuse a statement older than the newest they\n"
         "have seen, and past the expiry say they cannot confirm being up to date: run\n"
         "it daily.\n"
         "  --key PRIVATE  the package key (from keygen)\n"
         "  --days N       how long the statement holds (default 14)\n"
         "  --out SIG      where the signature goes instead of BETA.TXT.sig\n",
         {"--key", "--days", "--out"},
         {},
         1,
         1,
         SignVersion});
    commands.push_back(
        {"make-package",
         "--out FILE [--zipcrypto] [--sign PRIVATE --version TEXT --release N] DIR",
         "Packs every file and folder under DIR, with paths relative to DIR, into the\n"
         "update package that renova installs over the program folder, encrypted with\n"
         "the package password.\n"
         "  --out FILE      the package to write (the server offers it as renova.zip)\n"
         "  --zipcrypto     the traditional PKWARE encryption instead of AES-256\n"
         "  --sign PRIVATE  signs the package with this key (from keygen) into FILE.sig,\n"
         "                  which the server offers beside the package\n"
         "  --version TEXT  the version the package is released as: line 1 of Beta.txt\n"
         "  --release N     its release number (1, 2, ...): renova installs only a greater\n"
         "                  number than the installed one, so each release takes the next\n",
         {"--out", "--sign", "--version", "--release"},
         {"--zipcrypto"},
         1,
         1,
         MakePackage});
    commands.push_back(
        {"keygen",
         "--private FILE --public FILE",
         "Makes an Ed25519 key pair for signing update packages (PEM). Keep the private\n"
         "key away from the update server; renova is built with the public one.\n"
         "An existing private key file is never overwritten.\n",
         {"--private", "--public"},
         {},
         0,
         0,
         [](const Args& a, const TextMode& m, std::ostream& out) {
             const std::string privateFile = PathArgument(a.Require("--private"), m);
             const std::string publicFile = PathArgument(a.Require("--public"), m);
             // The public target is checked before a key pair is made. The private key is written
             // first, so an existing private file stops the command before the public key is
             // written.
             RefuseNonRegularTarget(publicFile);
             signing::KeyPair keys = signing::GenerateKeyPair();
             WritePrivateKey(privateFile, keys.privatePem);
             WriteFileAtomically(publicFile, keys.publicPem);
             out << m.OutBytes(privateFile) << ", " << m.OutBytes(publicFile) << "\n";
             return 0;
         }});
    commands.push_back({"verify-package",
                        "--public FILE [--version TEXT] PACKAGE",
                        "Checks PACKAGE against its signature PACKAGE.sig and the public key, and\n"
                        "prints the version it is signed as and \"release N\" (0: signed before\n"
                        "release numbers). Exits with 1 and the reason when the signature is\n"
                        "missing or malformed, made with another key, for another version than\n"
                        "--version, when any byte of the package changed, or when the package's\n"
                        "local headers and central directory disagree.\n",
                        {"--public", "--version"},
                        {},
                        1,
                        1,
                        VerifyPackage});
    commands.push_back({"version-record",
                        "--out FILE --version TEXT --time TEXT [--release N]",
                        "Writes the installed release into the version record FILE (Beta.ini\n"
                        "beside the programs) as renova does after an installation: version,\n"
                        "release date and release number; other lines of an existing file stay.\n"
                        "With a release number, renova's own record of the highest release\n"
                        "(renova.release beside FILE) is raised to it as well.\n",
                        {"--out", "--version", "--time", "--release"},
                        {},
                        0,
                        0,
                        RecordVersion});
    commands.push_back({"handoff",
                        "ARGUMENT",
                        "Prints the tokens renova reads from its hand-off argument, one a line\n"
                        "(an empty token is an empty line), and exits with 1 when renova would\n"
                        "refuse the argument: token 1 not \"kelbo\" or fewer than three tokens.\n",
                        {},
                        {},
                        1,
                        1,
                        [](const Args& a, const TextMode& m, std::ostream& out) {
                            // The tokens are printed even when renova would refuse the argument;
                            // only the exit code tells the two cases apart.
                            for (const std::string& token : update::SplitHandOff(a.positional[0]))
                                out << m.Out(token) << "\n";
                            return update::ReadHandOffArgument(a.positional[0]) ? 0 : 1;
                        }});
}

}  // namespace kelbo::tool
