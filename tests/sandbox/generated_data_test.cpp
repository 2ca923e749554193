/*
 * Checks that the generated files the sandbox serves read back, through the browser's own TCommon,
 * as the plain source files say. The plain files come from the source data folder and the
 * generated ones from the build data folder. One test loads the served app configuration and
 * compares each enciphered key and secret with the gateway's app list, position by position. The
 * other opens the st.dat archive and compares its addresses and nickname.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "browser/services/tcommon.h"
#include "browser/services/tzipfile.h"
#include "common/ini.h"
#include "common/text.h"
#include "sandbox/gateway.h"

namespace kelbo::sandbox {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceData = KELBO_SANDBOX_SOURCE_DATA;
const fs::path kBuildData = KELBO_SANDBOX_BUILD_DATA;

// Reads the whole file in binary, so CRLF line ends and GBK bytes reach the parsers unchanged; a
// file that cannot be opened gives an empty string.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The configuration the sandbox serves reads, the browser's way, as the plain
// file says, and its keys are the ones the gateway accepts.
TEST(SandboxGeneratedData, AppConfigDeciphersToThePlainValues) {
    IniText plain(ReadText(kSourceData / "config/appkey.plain.ini"));
    std::vector<GatewayApp> apps = ParseApps(ReadText(kSourceData / "gateway/apps.ini"));
    TCommon common("", nullptr);
    common.LoadAppConfig(ReadText(kBuildData / "config/appkey.ini"));
    // Checked first so the loop never indexes past AppKeys; entries are matched by position, so
    // appkey.ini must list apps in the order of apps.ini.
    ASSERT_EQ(common.AppKeys.size(), apps.size());
    for (size_t k = 0; k < apps.size(); ++k) {
        EXPECT_EQ(TCommon::ServerDecipher(common.AppKeys[k].AppKey), apps[k].key);
        EXPECT_EQ(TCommon::ServerDecipher(common.AppKeys[k].AppSecret), apps[k].secret);
    }
    EXPECT_FLOAT_EQ(common.ShopFan, 0.3f);
    EXPECT_EQ(common.MyPid, plain.ReadString("appconfig", "MyPid"));
    // ShareText is compared in GBK, so the plain file's UTF-8 is converted first.
    EXPECT_EQ(common.ShareText, Utf8ToGbk(plain.ReadString("appconfig", "sharetxt")));
    EXPECT_EQ(common.ShortcutUrls[1], plain.ReadString("Urlconfig", "url1"));
}

TEST(SandboxGeneratedData, SettingsArchiveDeciphersToThePlainValues) {
    IniText plain(ReadText(kSourceData / "settings/config.plain.ini"));
    TZipFile zip((kBuildData / "settings/st.dat").string());
    // Nothing else is called before the checks below, so TCommon takes these settings from the
    // archive it is given.
    TCommon common("", &zip);
    EXPECT_EQ(common.HomePage, plain.ReadString("config", "HomePage"));
    EXPECT_EQ(common.RenovaUrl, plain.ReadString("config", "RenovaUrl"));
    EXPECT_EQ(common.AppkeyUrl, plain.ReadString("config", "AppkeyUrl"));
    EXPECT_EQ(common.DefaultUrl, plain.ReadString("config", "default"));
    // NickName stays enciphered after loading, so it is deciphered here and compared with the GBK
    // form.
    EXPECT_EQ(TCommon::ClientDecipher(common.NickName),
              Utf8ToGbk(plain.ReadString("config", "NickName")));
}

}  // namespace
}  // namespace kelbo::sandbox
