/*
 * Tests TCommon, the browser's settings object, and TSettingsLoader around it. Construction sets
 * defaults. A config.ini is read through an IMemberReader and its enciphered values are
 * deciphered. Downloaded application-config text is parsed into key pairs, numbers and shortcut
 * URLs. CopyOf duplicates a fully loaded object, including a bound account.
 */
#include "browser/services/tcommon.h"

#include <gtest/gtest.h>

#include <map>

#include "browser/services/keys.h"
#include "browser/services/settings_loader.h"
#include "browser/services/value_cipher.h"

namespace kelbo {
namespace {

// Members held in memory, as the packaged settings archive hands them out.
class MemberTable : public IMemberReader {
  public:
    // Maps member name to raw contents; ReadMember returns false for an absent name, as an archive
    // lacking that member would.
    std::map<std::string, std::string> members;
    bool ReadMember(const std::string& name, std::string& out) override {
        auto it = members.find(name);
        if (it == members.end()) return false;
        out = it->second;
        return true;
    }
};

// A null reader loads nothing, so only constructor values show; AppDir is kept as passed, trailing
// slash included.
TEST(TCommon, ConstructionDefaults) {
    TCommon common("/opt/kelbo/", nullptr);
    EXPECT_EQ(common.AppCount, 0);
    EXPECT_EQ(common.OuterCode, "1");
    EXPECT_EQ(common.ShopFan, 0.0f);
    EXPECT_EQ(common.AppDir, "/opt/kelbo/");
    EXPECT_TRUE(common.HomePage.empty());
}

TEST(TCommon, PackagedSettings) {
    MemberTable zip;
    // Only the [config] section counts: the HomePage under [other] is ignored. Values there are
    // client-enciphered, the "default" key feeds DefaultUrl, and lines end in CRLF.
    zip.members["config.ini"] = "[other]\r\nHomePage=" + ClientEncipherText("http://wrong") +
                                "\r\n[config]\r\n"
                                "default=" +
                                ClientEncipherText("http://www.kelbo.com/start") +
                                "\r\n"
                                "AppkeyUrl=" +
                                ClientEncipherText("http://config.kelbo.com/qzConfig/appkey.ini") +
                                "\r\n"
                                "NickName=" +
                                ClientEncipherText("\xBF\xC9\xC0\xD6") +
                                "\r\n"
                                "RenovaUrl=not-base64!\r\n"
                                "HomePage=" +
                                ClientEncipherText("http://www.kelbo.com") + "\r\n";
    // Construction itself reads and deciphers the member, so no separate load call is needed.
    TCommon common("", &zip);
    EXPECT_EQ(common.HomePage, "http://www.kelbo.com");
    EXPECT_EQ(common.DefaultUrl, "http://www.kelbo.com/start");
    EXPECT_EQ(common.AppkeyUrl, "http://config.kelbo.com/qzConfig/appkey.ini");
    EXPECT_EQ(common.RenovaUrl, "");                                     // does not decipher
    EXPECT_EQ(common.NickName, ClientEncipherText("\xBF\xC9\xC0\xD6"));  // kept enciphered
    EXPECT_EQ(TCommon::ClientDecipher(common.NickName), "\xBF\xC9\xC0\xD6");

    MemberTable empty;
    // An archive without config.ini leaves every setting empty instead of failing.
    TCommon without("", &empty);
    EXPECT_EQ(without.HomePage, "");
    EXPECT_EQ(without.NickName, "");
}

TEST(TCommon, AppConfig) {
    TCommon common("", nullptr);
    // Key slots run from 1 to AppCount. Slot 2 has no entries, and App_Key4 lies past the count,
    // so it is dropped. Each urlN of [Urlconfig] goes to ShortcutUrls index N.
    common.LoadAppConfig(
        "[keyconfig]\nAppCount=3\nApp_Key1=" + ServerEncipherText("k1") +
        "\nApp_Secre1=" + ServerEncipherText("s1") + "\nApp_Key3=" + ServerEncipherText("k3") +
        "\nApp_Secre3=" + ServerEncipherText("s3") +
        "\nApp_Key4=extra\n"
        "[appconfig]\nShop_Fan=0.5\nsina_AppID=1234\nqq_AppID=abcd\nMyPid=mm_1_0_0\n"
        "sharetxt=\xBA\xC3\n"
        "[Urlconfig]\nurl0=http://a\nurl1=http://b\nurl2=http://c\nurl4=http://e\n");
    ASSERT_EQ(common.AppCount, 3);
    ASSERT_EQ(common.AppKeys.size(), 3u);
    EXPECT_EQ(TCommon::ServerDecipher(common.AppKeys[0].AppKey), "k1");
    // A missing slot still takes its place as an empty pair, so AppKeys[i] always holds
    // App_Key(i+1).
    EXPECT_EQ(common.AppKeys[1].AppKey, "");
    EXPECT_EQ(common.AppKeys[1].AppSecret, "");
    EXPECT_EQ(TCommon::ServerDecipher(common.AppKeys[2].AppSecret), "s3");
    EXPECT_EQ(common.ShopFan, 0.5f);
    EXPECT_EQ(common.SinaAppId, "1234");
    EXPECT_EQ(common.QqAppId, "abcd");
    EXPECT_EQ(common.MyPid, "mm_1_0_0");
    // The sharetxt bytes are stored as read, with no conversion.
    EXPECT_EQ(common.ShareText, "\xBA\xC3");
    EXPECT_EQ(common.ShortcutUrls[2], "http://c");
    // url3 is absent, so index 3 stays empty while index 4 is filled.
    EXPECT_EQ(common.ShortcutUrls[3], "");
    EXPECT_EQ(common.ShortcutUrls[4], "http://e");
}

TEST(TCommon, AppConfigNumberForms) {
    struct Case {
        const char* text;
        int32_t count;
        float fan;
    } cases[] = {
        {"[keyconfig]\nAppCount=0x10\n", 16, 0.3f},
        {"[keyconfig]\nAppCount=$2\n[appconfig]\nShop_Fan=abc\n", 2, 0.3f},
        {"[keyconfig]\nApp_Key1=x\n", 0, 0.3f},
        {"<html>not an ini</html>", 0, 0.3f},
        {"[keyconfig]\nAppCount=-2\n[appconfig]\nShop_Fan=0.25\n", -2, 0.25f},
        // A hostile count costs no more than the cap.
        {"[keyconfig]\nAppCount=2147483647\n", TCommon::kMaxAppKeys, 0.3f},
        {"[keyconfig]\nAppCount=-$80000000\n", INT32_MIN, 0.3f},
    };
    // Each case starts from fresh defaults. AppCount takes decimal, 0x or $ hex and a leading
    // minus, and it is capped at kMaxAppKeys. An unparsable Shop_Fan, or text that is not INI at
    // all, leaves the 0.3 default.
    for (const Case& c : cases) {
        TCommon common("", nullptr);
        common.LoadAppConfig(c.text);
        EXPECT_EQ(common.AppCount, c.count) << c.text;
        // The key vector is sized to the count floored at zero, so a negative count gives no
        // slots.
        EXPECT_EQ(common.AppKeys.size(), static_cast<size_t>(std::max(c.count, 0))) << c.text;
        EXPECT_EQ(common.ShopFan, c.fan) << c.text;
    }
    TCommon fan("", nullptr);
    fan.LoadAppConfig("");
    EXPECT_EQ(fan.ShopFan, 0.3f);
    // Compared as a double to pin the exact float nearest 0.3, not just something close to it.
    EXPECT_EQ(static_cast<double>(fan.ShopFan), 0.30000001192092896);
}

// A private window works from a copy: every setting the first window read,
// the downloaded configuration and a bound account included.
TEST(TSettingsLoader, CopyOfCarriesEverySetting) {
    MemberTable zip;
    zip.members["config.ini"] = "[config]\r\nHomePage=" + ClientEncipherText("http://home") +
                                "\r\ndefault=" + ClientEncipherText("http://first") +
                                "\r\nRenovaUrl=" + ClientEncipherText("http://renova") +
                                "\r\nAppkeyUrl=" + ClientEncipherText("http://appkey") +
                                "\r\nNickName=" + ClientEncipherText("nick") + "\r\n";
    TSettingsLoader loader;
    // Archive settings come first; LoadAppConfig and BindAlipayAccount then add to the same
    // object, and the copy must carry all three sources.
    loader.Load("/opt/kelbo/", &zip);
    loader.LoadAppConfig("[keyconfig]\nAppCount=1\nApp_Key1=" + ServerEncipherText("k1") +
                         "\nApp_Secre1=" + ServerEncipherText("s1") +
                         "\n[appconfig]\nShop_Fan=0.5\nsina_AppID=1\nqq_AppID=2\nMyPid=mm_1\n"
                         "sharetxt=share\nOuterCode=7\n[Urlconfig]\nurl9=http://last\n");
    loader.BindAlipayAccount("buyer@example.com");
    const TCommon& from = *loader.Get();

    // CopyOf hands back a newly owned TCommon that is independent of the loader's object.
    const std::unique_ptr<TCommon> copy = TSettingsLoader::CopyOf(&from);
    EXPECT_EQ(copy->AppDir, from.AppDir);
    EXPECT_EQ(copy->HomePage, "http://home");
    EXPECT_EQ(copy->DefaultUrl, from.DefaultUrl);
    EXPECT_EQ(copy->RenovaUrl, from.RenovaUrl);
    EXPECT_EQ(copy->AppkeyUrl, from.AppkeyUrl);
    EXPECT_EQ(copy->NickName, from.NickName);
    ASSERT_EQ(copy->AppKeys.size(), 1u);
    EXPECT_EQ(copy->AppKeys[0].AppKey, from.AppKeys[0].AppKey);
    EXPECT_EQ(copy->AppKeys[0].AppSecret, from.AppKeys[0].AppSecret);
    EXPECT_EQ(copy->AppCount, 1);
    EXPECT_EQ(copy->ShopFan, 0.5f);
    EXPECT_EQ(copy->SinaAppId, "1");
    EXPECT_EQ(copy->QqAppId, "2");
    EXPECT_EQ(copy->MyPid, "mm_1");
    EXPECT_EQ(copy->ShareText, "share");
    EXPECT_EQ(copy->OuterCode, from.OuterCode);
    EXPECT_EQ(copy->ShortcutUrls, from.ShortcutUrls);
    EXPECT_EQ(copy->ShortcutUrls[9], "http://last");
    EXPECT_EQ(copy->AlipayAccount, "buyer@example.com");

    // A null source still yields an object, built with defaults, not a null pointer.
    EXPECT_EQ(TSettingsLoader::CopyOf(nullptr)->HomePage, "");
}

}  // namespace
}  // namespace kelbo
