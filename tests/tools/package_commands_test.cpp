// kelbo-tool make-package and handoff, checked with 7z and unzip.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <sstream>

#include "common/files.h"
#include "common/package_signature.h"
#include "common/signed_statement.h"
#include "tests/tools/tool_run.h"
#include "tests/updater/test_support.h"

namespace kelbo::tool {
namespace {

using test::Quote;
using test::RunShell;
using test::Snapshot;
using test::TempDir;
using test::WriteFile;

// Runs a shell command with stderr merged into stdout and returns everything it printed. If popen
// fails the result is empty, and the command's exit status is never looked at.
std::string Capture(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

TEST(HandOffCommand, PrintsTokensAndJudgesThem) {
    // Each argument is split at | and printed one token per line, and the exit code judges the
    // tokens, so a rejected argument still prints its tokens. An empty middle token prints an
    // empty line, while the trailing empty token in the third case prints no line.
    struct Case {
        std::string argument;
        std::string out;
        int code;
    } cases[] = {
        {"kelbo|http://update.kelbo.com|KelboIE|x", "kelbo\nhttp://update.kelbo.com\nKelboIE\nx\n",
         0},
        {"kelbo||KelboIE", "kelbo\n\nKelboIE\n", 0},
        {"kelbo|http://u|", "kelbo\nhttp://u\n", 1},
        {"Kelbo|u|b", "Kelbo\nu\nb\n", 1},
    };
    for (const Case& c : cases) {
        ToolRun r = Tool({"handoff", c.argument});
        EXPECT_EQ(r.code, c.code) << c.argument;
        EXPECT_EQ(r.out, c.out) << c.argument;
    }
}

class MakePackageTest : public ::testing::Test {
  protected:
    // The release holds a plain executable, a nested file whose folder and name are outside ASCII,
    // and an empty folder. The extracted copy is compared against all of these.
    void SetUp() override {
        WriteFile(release_.Path() / "KelboIE", "browser", 0755);
        WriteFile(release_.Path() / "皮肤" / "按钮.png", "png");
        std::filesystem::create_directories(release_.Path() / "plugins");
    }
    // The package goes to work_, apart from the release and from the extraction folder out_, so
    // extracting never mixes with either.
    std::string Package() const { return (work_.Path() / "renova.zip").string(); }

    TempDir release_;
    TempDir work_;
    TempDir out_;
};

TEST_F(MakePackageTest, AesByDefaultReadBy7z) {
    ToolRun r = Tool({"make-package", "--out", Package(), release_.Path().string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // The -slt listing shows each entry's method, which must name AES-256.
    std::string listing = Capture("7z l -slt -pplumvine " + Quote(Package()));
    EXPECT_NE(listing.find("AES-256"), std::string::npos) << listing;
    RunShell("7z x -y -pplumvine -o" + Quote(out_.Path().string()) + " " + Quote(Package()));
    EXPECT_EQ(Snapshot(out_.Path()), Snapshot(release_.Path()));
    // Testing the archive with a wrong password must make 7z fail.
    EXPECT_NE(std::system(("7z t -pwrong " + Quote(Package()) + " >/dev/null 2>&1").c_str()), 0);
}

TEST_F(MakePackageTest, ZipCryptoReadByUnzip) {
    ToolRun r = Tool({"make-package", "--zipcrypto", "--out", Package(), release_.Path().string()});
    ASSERT_EQ(r.code, 0) << r.err;
    RunShell("unzip -P plumvine " + Quote(Package()) + " -d " + Quote(out_.Path().string()));
    EXPECT_EQ(Snapshot(out_.Path()), Snapshot(release_.Path()));
}

TEST_F(MakePackageTest, MissingFolderFails) {
    // The release folder does not exist, so the command fails and must leave no package behind.
    ToolRun r = Tool({"make-package", "--out", Package(), (work_.Path() / "none").string()});
    EXPECT_NE(r.code, 0);
    EXPECT_FALSE(std::filesystem::exists(Package()));
}

// make-package writes its result beside the target and renames it over: never
// over a device or a folder.
TEST_F(MakePackageTest, RefusesToReplaceWhatIsNoRegularFile) {
    // One character device and one folder as outputs. Afterwards /dev/null must still be a
    // character device, which shows no rename over it took place.
    for (const std::string& target : {std::string("/dev/null"), work_.Path().string()}) {
        ToolRun r = Tool({"make-package", "--out", target, release_.Path().string()});
        EXPECT_EQ(r.code, 1) << target;
        EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
    }
    struct stat info {};
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// A release folder copied from Windows holds GBK file names.
TEST_F(MakePackageTest, GbkFileNameGoesInAsUtf8) {
    WriteFile(release_.Path() / "\xB0\xB4\xC5\xA5.txt", "gbk");  // "按钮" in GBK
    ToolRun r = Tool({"make-package", "--out", Package(), release_.Path().string()});
    ASSERT_EQ(r.code, 0) << r.err;
    RunShell("7z x -y -pplumvine -o" + Quote(out_.Path().string()) + " " + Quote(Package()));
    // Reading the file under its UTF-8 name only succeeds if the tool stored the name converted,
    // not as the raw bytes written above.
    EXPECT_EQ(test::ReadFile(out_.Path() / "按钮.txt"), "gbk");
}

// Adds a separate key folder. MakeKeys writes stem.pem and stem.pub there and stops the test if
// keygen fails.
class SignedPackageTest : public MakePackageTest {
  protected:
    std::string Key(const char* name) const { return (keys_.Path() / name).string(); }
    void MakeKeys(const std::string& stem) {
        ToolRun r = Tool({"keygen", "--private", Key((stem + ".pem").c_str()), "--public",
                          Key((stem + ".pub").c_str())});
        ASSERT_EQ(r.code, 0) << r.err;
    }
    TempDir keys_;
};

TEST_F(SignedPackageTest, VerifyTellsGoodFromEveryWrongSignature) {
    MakeKeys("ours");
    MakeKeys("theirs");
    // The private key is for its owner's eyes; it is never written over.
    EXPECT_EQ(std::filesystem::status(Key("ours.pem")).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Reuses an existing private key path, and the new public path alone does not stop the
    // refusal.
    EXPECT_EQ(Tool({"keygen", "--private", Key("ours.pem"), "--public", Key("x.pub")}).code, 1);

    // Each case signs a fresh package over the previous one, damages it in its own way, then runs
    // verify-package with its options. It then looks for says in stdout when the expected code is
    // 0, or in stderr otherwise.
    struct Case {
        const char* name;
        std::function<void(const std::string& package)> change;
        std::vector<std::string> verifyOptions;
        int code;
        std::string says;  // in the output (code 0) or the error
    } cases[] = {
        {"good",
         [](const std::string&) {},
         {"--version", "v2.1 Build 300"},
         0,
         "v2.1 Build 300\nrelease 3\n"},
        {"good without --version", [](const std::string&) {}, {}, 0, "v2.1 Build 300\nrelease 3\n"},
        {"central name differs from the local one",
         [this](const std::string& package) {
             std::string bytes = test::ReadFile(package);
             // The central directory comes after the local entries, so the last KelboIE in the
             // bytes is the central copy of the name. Replacing it with another 7-byte name keeps
             // every offset while the two listings disagree.
             const size_t central = bytes.rfind("KelboIE");
             bytes.replace(central, 7, "KelboXX");
             WriteFile(package, bytes);
             // Signed again, so only the listings are wrong.
             WriteFile(package + ".sig",
                       signing::SignPackage(signing::Sha256OfFile(package), "v2.1 Build 300", 3,
                                            ReadWholeFile(Key("ours.pem"))));
         },
         {},
         1,
         "central directory"},
        {"other key", [](const std::string&) {}, {"--public", "theirs.pub"}, 1, "another key"},
        {"other version",
         [](const std::string&) {},
         {"--version", "v2.1 Build 301"},
         1,
         "not \"v2.1 Build 301\""},
        {"flipped byte",
         [](const std::string& package) {
             std::string bytes = test::ReadFile(package);
             // Flipping the lowest bit of the middle byte changes the file's hash but not its
             // size.
             bytes[bytes.size() / 2] ^= 1;
             WriteFile(package, bytes);
         },
         {},
         1,
         "altered"},
        {"missing .sig",
         [](const std::string& package) { std::remove((package + ".sig").c_str()); },
         {},
         1,
         "No signature file"},
        {"malformed .sig",
         [](const std::string& package) { WriteFile(package + ".sig", "ed25519 00\n"); },
         {},
         1,
         "malformed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun made =
            Tool({"make-package", "--out", Package(), "--sign", Key("ours.pem"), "--version",
                  "v2.1 Build 300", "--release", "3", release_.Path().string()});
        ASSERT_EQ(made.code, 0) << made.err;
        c.change(Package());
        std::vector<std::string> args = {"verify-package", "--public", Key("ours.pub")};
        // Options come in pairs. A --public value is a key name turned into a path in keys_, and
        // any other value passes as it is.
        for (size_t i = 0; i < c.verifyOptions.size(); i += 2) {
            const std::string& value = c.verifyOptions[i + 1];
            args.push_back(c.verifyOptions[i]);
            args.push_back(c.verifyOptions[i] == "--public" ? Key(value.c_str()) : value);
        }
        args.push_back(Package());
        ToolRun r = Tool(args);
        EXPECT_EQ(r.code, c.code);
        // The expected text is looked for in stdout on success and in stderr on failure.
        const std::string& said = c.code == 0 ? r.out : r.err;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
}

// A signature needs its release number; only a whole number from 1 is one.
TEST_F(SignedPackageTest, SigningTakesAReleaseNumber) {
    MakeKeys("ours");
    // Having no --release, zero, a negative number, or a number with trailing text must all give
    // usage code 2. None of them may leave a package behind.
    for (const std::vector<std::string>& release : {std::vector<std::string>{},
                                                    {"--release", "0"},
                                                    {"--release", "-1"},
                                                    {"--release", "2x"}}) {
        std::vector<std::string> args = {"make-package",  "--out",     Package(), "--sign",
                                         Key("ours.pem"), "--version", "v1"};
        args.insert(args.end(), release.begin(), release.end());
        args.push_back(release_.Path().string());
        EXPECT_EQ(Tool(args).code, 2) << (release.empty() ? "none" : release[1]);
    }
    EXPECT_FALSE(std::filesystem::exists(Package()));
}

// Beta.ini as renova writes it, for the install rules and scripts.
TEST_F(MakePackageTest, VersionRecordWritesTheInstalledRelease) {
    // The first run writes a new record with CRLF line ends. The second run shows that an existing
    // file keeps its comment and other sections, that the Edition keys are replaced, and that
    // leaving out --release drops the release key.
    const std::string record = (out_.Path() / "Beta.ini").string();
    ASSERT_EQ(Tool({"version-record", "--out", record, "--version", "v2.0 Build 251", "--time",
                    "2026-12-01", "--release", "4"})
                  .code,
              0);
    EXPECT_EQ(test::ReadFile(record),
              "[Edition]\r\nv=v2.0 Build 251\r\nt=2026-12-01\r\nrelease=4\r\n");
    WriteFile(record, "; ours\r\n[Edition]\r\nv=old\r\n[Failure]\r\nv=x\r\n");
    ASSERT_EQ(
        Tool({"version-record", "--out", record, "--version", "B", "--time", "2024-5-6"}).code, 0);
    EXPECT_EQ(test::ReadFile(record),
              "; ours\r\n[Edition]\r\nv=B\r\nt=2024-5-6\r\n[Failure]\r\nv=x\r\n");
    // renova's own record follows the release number up, never down.
    const auto own = out_.Path() / "renova.release";
    // renova.release is written beside the record. A later run with a lower release number leaves
    // it at the higher one.
    EXPECT_EQ(test::ReadFile(own), "4\r\n");
    ASSERT_EQ(Tool({"version-record", "--out", record, "--version", "B", "--time", "2024-5-6",
                    "--release", "3"})
                  .code,
              0);
    EXPECT_EQ(test::ReadFile(own), "4\r\n");
    // Nothing its readers would refuse: the record stays as it was.
    const std::string before = test::ReadFile(record);
    // A time value far too long is refused, and the record's bytes stay exactly as they were.
    EXPECT_NE(Tool({"version-record", "--out", record, "--version", "C", "--time",
                    std::string(70000, '1')})
                  .code,
              0);
    EXPECT_EQ(test::ReadFile(record), before);
}

// The daily statement of the version file: signed with its time and an expiry
// (14 days unless told), for the version file only, and only for one the
// programs take.
TEST_F(SignedPackageTest, SignVersionStatesTimeAndExpiry) {
    MakeKeys("ours");
    const std::string beta = (out_.Path() / "Beta.txt").string();
    WriteFile(beta, "v2.0 Build 252\r\n2026-12-1\r\n");
    // The signing time is bounded by clock readings taken before and after the run, both in whole
    // seconds.
    const int64_t before = std::time(nullptr);
    ASSERT_EQ(Tool({"sign-version", "--key", Key("ours.pem"), beta}).code, 0);
    const std::string publicPem = test::ReadFile(Key("ours.pub"));
    const signing::Statement statement = signing::VerifyStatement(
        test::ReadFile(beta), test::ReadFile(beta + ".sig"), signing::kVersionStatement, publicPem);
    EXPECT_GE(statement.signedAt, before);
    EXPECT_LE(statement.signedAt, std::time(nullptr));
    EXPECT_EQ(statement.expiresAt - statement.signedAt, 14 * 24 * 60 * 60);
    // The statement kind and the content are both verified. The version signature fails when
    // checked as an app-config statement, and when checked against other version text.
    EXPECT_THROW(signing::VerifyStatement(test::ReadFile(beta), test::ReadFile(beta + ".sig"),
                                          signing::kAppConfigStatement, publicPem),
                 signing::SignatureError);
    EXPECT_THROW(
        signing::VerifyStatement("v2.0 Build 251\r\n2026-12-1\r\n", test::ReadFile(beta + ".sig"),
                                 signing::kVersionStatement, publicPem),
        signing::SignatureError);

    ASSERT_EQ(Tool({"sign-version", "--key", Key("ours.pem"), "--days", "1", beta}).code, 0);
    const signing::Statement daily = signing::VerifyStatement(
        test::ReadFile(beta), test::ReadFile(beta + ".sig"), signing::kVersionStatement, publicPem);
    EXPECT_EQ(daily.expiresAt - daily.signedAt, 24 * 60 * 60);
    // --days 0 is a usage error, code 2.
    EXPECT_EQ(Tool({"sign-version", "--key", Key("ours.pem"), "--days", "0", beta}).code, 2);
    // Nothing the programs would not take: a time line that is no date.
    WriteFile(beta, "v2.0 Build 252\r\n" + std::string(65525, '1') + "\r\n");
    // This is input failure code 1, not usage code 2, because the arguments themselves are valid.
    EXPECT_EQ(Tool({"sign-version", "--key", Key("ours.pem"), beta}).code, 1);
}

// The application configuration signed beside it, for what it is.
TEST_F(SignedPackageTest, MakeAppConfigSignsIt) {
    MakeKeys("ours");
    const std::string plain = (out_.Path() / "plain.ini").string();
    const std::string config = (out_.Path() / "appkey.ini").string();
    WriteFile(plain, "[keyconfig]\r\nAppCount=1\r\nApp_Key1=k\r\nApp_Secre1=s\r\n");
    ASSERT_EQ(
        Tool({"make-appconfig", "--in", plain, "--out", config, "--sign", Key("ours.pem")}).code,
        0);
    const signing::Statement statement =
        signing::VerifyStatement(test::ReadFile(config), test::ReadFile(config + ".sig"),
                                 signing::kAppConfigStatement, test::ReadFile(Key("ours.pub")));
    // An app-config statement carries no expiry, which shows as an expiresAt of 0.
    EXPECT_EQ(statement.expiresAt, 0);
    // Made again unsigned, it leaves no signature that would not match.
    ASSERT_EQ(Tool({"make-appconfig", "--in", plain, "--out", config}).code, 0);
    EXPECT_FALSE(std::filesystem::exists(config + ".sig"));
}

// An unsigned package leaves no signature of an earlier one beside it.
TEST_F(SignedPackageTest, UnsignedPackageRemovesAStaleSignature) {
    MakeKeys("ours");
    ASSERT_EQ(Tool({"make-package", "--out", Package(), "--sign", Key("ours.pem"), "--version",
                    "v1", "--release", "1", release_.Path().string()})
                  .code,
              0);
    ASSERT_TRUE(std::filesystem::exists(Package() + ".sig"));
    // The second, unsigned run over the same output removes the old .sig. Verify then fails with
    // code 1 instead of accepting a signature made for the earlier package.
    ASSERT_EQ(Tool({"make-package", "--out", Package(), release_.Path().string()}).code, 0);
    EXPECT_FALSE(std::filesystem::exists(Package() + ".sig"));
    EXPECT_EQ(Tool({"verify-package", "--public", Key("ours.pub"), Package()}).code, 1);
}

}  // namespace
}  // namespace kelbo::tool
