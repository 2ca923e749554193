// st.dat and the application configuration as kelbo-tool writes them and the browser reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "browser/services/keys.h"
#include "browser/services/tcommon.h"
#include "browser/services/tzipfile.h"
#include "browser/services/value_cipher.h"
#include "common/files.h"
#include "tests/common/temp_dir.h"
#include "tools/kelbo-tool/cli.h"

namespace kelbo {
namespace {

// Exit code and what the command wrote to each of its two streams.
struct ToolResult {
    int code;
    std::string out;
    std::string err;
};

// Runs the command line in-process with string streams as standard output and error, so tests
// check the exit code and both texts.
ToolResult Tool(std::vector<std::string> args) {
    std::ostringstream out, err;
    int code = tool::RunTool(args, out, err);
    return {code, out.str(), err.str()};
}

// Zips config.ini with the real `zip` command (traditional encryption).
void ZipConfig(const test::TempDir& dir, const std::string& archive, const std::string& password,
               const std::string& configIni) {
    // zip runs inside the directory and stores config.ini by that relative name; path, archive and
    // password sit in single quotes, so none may contain one.
    WriteFileAtomically(dir / "config.ini", configIni);
    std::string command = "cd '" + dir.Path().string() + "' && zip -q -P '" + password + "' '" +
                          archive + "' config.ini";
    // A fatal assertion here ends only this helper, not the calling test.
    ASSERT_EQ(std::system(command.c_str()), 0);
}

TEST(PackagedSettings, MakeSettingsThenTheBrowserReadsThem) {
    test::TempDir dir;
    std::string stdat = dir / "st.dat";
    ToolResult made =
        Tool({"make-settings", "--out", stdat, "--home", "http://www.kelbo.com", "--renova",
              "http://update.kelbo.com", "--appkey", "http://config.kelbo.com/appkey", "--default",
              "http://www.kelbo.com/", "--nick", "\xE5\x8F\xAF\xE4\xB9\x90"});
    ASSERT_EQ(made.code, 0) << made.err;

    TZipFile zip(stdat);
    // The folder needs its trailing slash; the settings are read through TZipFile.
    TCommon common(dir.Path().string() + "/", &zip);
    EXPECT_EQ(common.HomePage, "http://www.kelbo.com");
    EXPECT_EQ(common.RenovaUrl, "http://update.kelbo.com");
    EXPECT_EQ(common.AppkeyUrl, "http://config.kelbo.com/appkey");
    EXPECT_EQ(common.DefaultUrl, "http://www.kelbo.com/");
    // NickName stays enciphered inside TCommon, and deciphered it holds other bytes than were
    // passed to --nick: the tool converts the nick's encoding before storing it.
    EXPECT_EQ(TCommon::ClientDecipher(common.NickName), "\xBF\xC9\xC0\xD6");  // GBK inside

    ToolResult shown = Tool({"show-settings", stdat});
    EXPECT_EQ(shown.code, 0) << shown.err;
    // show-settings gives the nick back as it was typed and prints one name=value line per
    // setting, the default address under the name default.
    EXPECT_EQ(shown.out,
              "NickName=\xE5\x8F\xAF\xE4\xB9\x90\nHomePage=http://www.kelbo.com\n"
              "RenovaUrl=http://update.kelbo.com\nAppkeyUrl=http://config.kelbo.com/appkey\n"
              "default=http://www.kelbo.com/\n");

    // Another program can read the file while the browser holds it.
    EXPECT_FALSE(ReadWholeFile(stdat).empty());
}

TEST(PackagedSettings, ArchiveFromAnotherZipProgramWithoutDefault) {
    test::TempDir dir;
    // config.ini from another zip program: an [extra] section with its own HomePage precedes
    // [config], and there is no default entry.
    ZipConfig(dir, "st.dat", TZipFile::ArchivePassword(),
              "[extra]\r\nHomePage=" + ClientEncipherText("http://other") +
                  "\r\n[config]\r\nAppkeyUrl=" + ClientEncipherText("http://c") +
                  "\r\nHomePage=" + ClientEncipherText("http://h") +
                  "\r\nRenovaUrl=" + ClientEncipherText("http://r") + "\r\n");
    TZipFile zip(dir / "st.dat");
    TCommon common("", &zip);
    // Only the value under [config] counts.
    EXPECT_EQ(common.HomePage, "http://h");
    EXPECT_EQ(common.RenovaUrl, "http://r");
    EXPECT_EQ(common.AppkeyUrl, "http://c");
    EXPECT_EQ(common.DefaultUrl, "");
    EXPECT_EQ(
        Tool({"show-settings", dir / "st.dat"}).out.find("default is missing") != std::string::npos,
        true);
}

TEST(PackagedSettings, UnreadableArchives) {
    test::TempDir dir;
    WriteFileAtomically(dir / "plain.txt", "not a zip at all");
    // A missing file and a file that is no zip fail as soon as the archive is opened.
    EXPECT_THROW(TZipFile(dir / "missing.dat"), zip::ZipError);
    EXPECT_THROW(TZipFile(dir / "plain.txt"), zip::ZipError);

    ZipConfig(dir, "wrong.dat", "not-the-password",
              "[config]\r\nHomePage=" + ClientEncipherText("http://h"));
    TZipFile wrong(dir / "wrong.dat");
    TCommon common("", &wrong);
    // Another password still opens the archive, but config.ini cannot be read, so the settings
    // stay empty.
    EXPECT_EQ(common.HomePage, "");

    for (std::string file : {"missing.dat", "plain.txt", "wrong.dat"}) {
        ToolResult shown = Tool({"show-settings", dir / file});
        // Each of the three fails with code 1 and has its name in the error text.
        EXPECT_EQ(shown.code, 1) << file;
        EXPECT_NE(shown.err.find(file), std::string::npos) << shown.err;
    }
}

TEST(AppConfigTool, EnciphersOnlyKeysAndSecretsAndShowsThemBack) {
    test::TempDir dir;
    // Mixed spacing, name case and a key entry outside [keyconfig] show what make-appconfig
    // changes and what it leaves.
    const std::string plain =
        "; sandbox keys\r\n[keyconfig]\r\nAppCount=2\r\nApp_Key1 = 12345678\r\n"
        "App_Secre1=secret-one\r\napp_key2=87654321\r\nApp_Secre2=secret-two\r\n"
        "[appconfig]\r\nShop_Fan=0.3\r\nMyPid=mm_1_0_0\r\nApp_Key9=not-in-keyconfig\r\n";
    WriteFileAtomically(dir / "plain.ini", plain);
    ToolResult made = Tool({"make-appconfig", "--in", dir / "plain.ini", "--out", dir / "c.ini"});
    ASSERT_EQ(made.code, 0) << made.err;
    std::string written = ReadWholeFile(dir / "c.ini");
    EXPECT_EQ(written.find("12345678"), std::string::npos);
    // Comment, section, count and the spacing around the equals sign survive byte for byte.
    EXPECT_NE(written.find("; sandbox keys\r\n[keyconfig]\r\nAppCount=2\r\nApp_Key1 = "),
              std::string::npos);
    // Only entries of [keyconfig] are enciphered.
    EXPECT_NE(written.find("App_Key9=not-in-keyconfig\r\n"), std::string::npos);

    TCommon common("", nullptr);
    common.LoadAppConfig(written);
    ASSERT_EQ(common.AppKeys.size(), 2u);
    // The lower-case app_key2 was still enciphered and loaded, so entry names match regardless of
    // case.
    EXPECT_EQ(TCommon::ServerDecipher(common.AppKeys[1].AppKey), "87654321");
    EXPECT_EQ(TCommon::ServerDecipher(common.AppKeys[1].AppSecret), "secret-two");

    ToolResult shown = Tool({"show-appconfig", dir / "c.ini"});
    EXPECT_EQ(shown.code, 0) << shown.err;
    // Shop_Fan is held as a float and shown with nine significant digits.
    EXPECT_NE(shown.out.find("AppCount=2\nShop_Fan=0.300000012\n"), std::string::npos);
    EXPECT_NE(shown.out.find("App_Key1=12345678\nApp_Secre1=secret-one\n"), std::string::npos);

    ToolResult plainShown = Tool({"show-appconfig", dir / "plain.ini"});
    // Values that were never enciphered make show-appconfig fail with code 1, the reason on
    // standard output.
    EXPECT_EQ(plainShown.code, 1);
    EXPECT_NE(plainShown.out.find("does not decipher"), std::string::npos);

    ToolResult missing = Tool({"make-appconfig", "--in", dir / "nope.ini", "--out", dir / "x"});
    // A missing input fails with code 1 and names the file.
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("nope.ini"), std::string::npos);
}

// File names reach the file system as given: Chinese names on the terminal,
// and with --raw even bytes that are no UTF-8 (a GBK name).
TEST(SettingsTool, FileNamesAreTakenAsTheyStand) {
    test::TempDir dir;
    const std::string chinese = "\xE8\xAE\xBE\xE7\xBD\xAE";  // UTF-8
    const std::string gbk = "\xC9\xE8\xD6\xC3";              // the same in GBK
    // Without a mode the given name is used unchanged; with --raw each \xNN escape becomes that
    // byte, so the name on disk differs from the typed one.
    struct Case {
        std::vector<std::string> mode;
        std::string written;  // the name on disk
        std::string given;    // as typed
    } cases[] = {
        {{}, chinese, chinese},
        {{"--raw"}, gbk, "\\xC9\\xE8\\xD6\\xC3"},
    };
    WriteFileAtomically(dir / "plain.ini", "[keyconfig]\r\nAppCount=1\r\nApp_Key1=k\r\n");
    for (const Case& c : cases) {
        auto run = [&](std::vector<std::string> args) {
            args.insert(args.begin(), c.mode.begin(), c.mode.end());
            return Tool(args);
        };
        const std::string base = dir.Path().string() + "/";
        ToolResult made = run({"make-settings", "--out", base + c.given + ".dat", "--home", "h",
                               "--renova", "r", "--appkey", "a", "--default", "d", "--nick", "n"});
        EXPECT_EQ(made.code, 0) << made.err;
        // Checking the name on disk shows which bytes reached the file system.
        EXPECT_TRUE(std::filesystem::exists(base + c.written + ".dat"));
        EXPECT_EQ(run({"show-settings", base + c.given + ".dat"}).code, 0);

        ToolResult config =
            run({"make-appconfig", "--in", base + "plain.ini", "--out", base + c.given + ".ini"});
        EXPECT_EQ(config.code, 0) << config.err;
        EXPECT_TRUE(std::filesystem::exists(base + c.written + ".ini"));
        ToolResult shown = run({"show-appconfig", base + c.given + ".ini"});
        EXPECT_NE(shown.out.find("App_Key1=k\n"), std::string::npos) << shown.err;
    }
}

// Output that cannot be written fails the command, even when the work is done.
TEST(SettingsTool, WriteErrorOnTheOutputExitsNonZero) {
    // Opening /dev/full succeeds but every write to it fails for lack of space, so the test needs
    // a system with that device.
    std::ofstream full("/dev/full");
    ASSERT_TRUE(full.is_open());
    std::ostringstream err;
    // itemid finishes its work; the failed write alone makes it return 1.
    EXPECT_EQ(tool::RunTool({"itemid", "http://item.taobao.com/item.htm?id=123"}, full, err), 1);
    EXPECT_NE(err.str().find("cannot write the output"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace kelbo
