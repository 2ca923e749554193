/*
 * Builds the browser's settings from two INI texts: the packaged config.ini, read through an
 * IMemberReader at construction, and the downloaded configuration handed to LoadAppConfig.
 * Packaged addresses are deciphered with the client key as they are read, while NickName is kept
 * as stored. The static members forward to the deciphering, signing and URL codec functions.
 */
#include "browser/services/tcommon.h"

#include <algorithm>

#include "browser/services/keys.h"
#include "browser/services/signing.h"
#include "browser/services/url_codec.h"
#include "common/ini.h"
#include "common/number.h"
#include "common/text.h"

namespace kelbo {

TCommon::TCommon(std::string appDir, IMemberReader* zip)
    : AppDir(std::move(appDir)), OuterCode("1") {
    ReadPackagedSettings(zip);
}

TCommon::~TCommon() = default;

void TCommon::ReadPackagedSettings(IMemberReader* zip) {
    std::string text;
    if (zip != nullptr) zip->ReadMember("config.ini", text);  // a failure leaves keys empty
    IniText ini(text);
    NickName = ini.ReadString("config", "NickName");
    HomePage = ClientDecipher(ini.ReadString("config", "HomePage"));
    RenovaUrl = ClientDecipher(ini.ReadString("config", "RenovaUrl"));
    AppkeyUrl = ClientDecipher(ini.ReadString("config", "AppkeyUrl"));
    DefaultUrl = ClientDecipher(ini.ReadString("config", "default"));
}

void TCommon::LoadAppConfig(std::string_view text) {
    IniText ini(text);
    // The count comes from the server: a huge one must not cost memory or time.
    AppCount = std::min(ini.ReadInteger("keyconfig", "AppCount", 0), kMaxAppKeys);
    float fan = 0;
    // A missing or unparsable Shop_Fan falls back to 0.3; if no configuration is ever loaded,
    // ShopFan stays 0.
    ShopFan = ParseDecimalFloat(ini.ReadString("appconfig", "Shop_Fan"), fan) ? fan : 0.3f;
    SinaAppId = ini.ReadString("appconfig", "sina_AppID");
    QqAppId = ini.ReadString("appconfig", "qq_AppID");
    MyPid = ini.ReadString("appconfig", "MyPid");
    ShareText = ini.ReadString("appconfig", "sharetxt");
    // Reads exactly the keys url0 to url9.
    for (int i = 0; i < 10; ++i) {
        ShortcutUrls[i] = ini.ReadString("Urlconfig", "url" + std::to_string(i));
    }
    // Keys are numbered from 1 (App_Key1 with App_Secre1, and so on); they are appended, so a
    // second call adds to AppKeys rather than replacing it.
    for (int32_t k = 1; k <= AppCount; ++k) {
        AppKeys.push_back({ini.ReadString("keyconfig", "App_Key" + std::to_string(k)),
                           ini.ReadString("keyconfig", "App_Secre" + std::to_string(k))});
    }
}

std::string TCommon::ClientDecipher(std::string_view text) { return ClientDecipherText(text); }
std::string TCommon::ServerDecipher(std::string_view text) { return ServerDecipherText(text); }
// Qualified so that it reaches the free function rather than this member.
void TCommon::SortParams(std::vector<std::string>& params) { kelbo::SortParams(params); }

std::string TCommon::BuildApiUrl(const std::vector<std::string>& params) {
    return kelbo::BuildApiUrl(params);
}

std::string TCommon::UrlDecode(std::string_view text) { return kelbo::UrlDecode(text); }
std::string TCommon::UrlEncode(std::string_view text) { return kelbo::UrlEncode(text); }

}  // namespace kelbo
