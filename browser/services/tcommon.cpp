#include "browser/services/tcommon.h"

#include <algorithm>
#include <chrono>
#include <random>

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

void TCommon::SaveTabData(const TTabData& value) {
    std::lock_guard lock(registryMutex_);
    for (TTabData& record : tabList_) {
        if (record.TabId == value.TabId) {
            record = value;
            return;
        }
    }
    tabList_.push_back(value);
}

bool TCommon::TabExists(int32_t tabId) const { return FindTab(tabId).has_value(); }

std::optional<TTabData> TCommon::FindTab(int32_t tabId) const {
    std::lock_guard lock(registryMutex_);
    for (const TTabData& record : tabList_) {
        if (record.TabId == tabId) return record;
    }
    return std::nullopt;
}

void TCommon::GetTabPage(int32_t tabId, std::string& url, std::string& title) const {
    if (auto record = FindTab(tabId)) {
        url = record->Url;
        title = record->Title;
    }
}

std::optional<TTabData> TCommon::FindTabByItemId(std::string_view itemId) const {
    std::string wanted = Trim(itemId);
    std::lock_guard lock(registryMutex_);
    for (const TTabData& record : tabList_) {
        if (Trim(record.ItemId) == wanted) return record;
    }
    return std::nullopt;
}

bool TCommon::IsItemKnown(std::string_view itemId) const {
    return FindTabByItemId(itemId).has_value();
}

void TCommon::SetTabItem(int32_t tabId, const std::string& itemId, const std::string& price,
                         const std::string& cashback, const std::string& itemTitle) {
    std::lock_guard lock(registryMutex_);
    for (TTabData& record : tabList_) {
        if (record.TabId != tabId) continue;
        record.ItemId = itemId;
        record.Price = price;
        record.Cashback = cashback;
        record.ItemTitle = itemTitle;
    }
}

size_t TCommon::TabCount() const {
    std::lock_guard lock(registryMutex_);
    return tabList_.size();
}

void TCommon::ChooseAppKey() {
    auto seed = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::mt19937 generator(static_cast<std::mt19937::result_type>(seed));
    size_t index = 0;
    if (AppCount > 0) {
        std::uniform_int_distribution<int32_t> pick(0, AppCount - 1);
        index = static_cast<size_t>(pick(generator));
    }
    if (index >= AppKeys.size()) return;
    CurrentAppKey = AppKeys[index].AppKey;
    CurrentAppSecret = AppKeys[index].AppSecret;
}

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
    ShopFan = ParseDecimalFloat(ini.ReadString("appconfig", "Shop_Fan"), fan) ? fan : 0.3f;
    SinaAppId = ini.ReadString("appconfig", "sina_AppID");
    QqAppId = ini.ReadString("appconfig", "qq_AppID");
    MyPid = ini.ReadString("appconfig", "MyPid");
    ShareText = ini.ReadString("appconfig", "sharetxt");
    for (int i = 0; i < 10; ++i) {
        ShortcutUrls[i] = ini.ReadString("Urlconfig", "url" + std::to_string(i));
    }
    for (int32_t k = 1; k <= AppCount; ++k) {
        AppKeys.push_back({ini.ReadString("keyconfig", "App_Key" + std::to_string(k)),
                           ini.ReadString("keyconfig", "App_Secre" + std::to_string(k))});
    }
}

std::string TCommon::ClientDecipher(std::string_view text) { return ClientDecipherText(text); }
std::string TCommon::ServerDecipher(std::string_view text) { return ServerDecipherText(text); }
void TCommon::SortParams(std::vector<std::string>& params) { kelbo::SortParams(params); }

std::string TCommon::SignParams(const std::vector<std::string>& params) const {
    return kelbo::SignParams(params, ServerDecipher(CurrentAppSecret));
}

std::string TCommon::BuildApiUrl(const std::vector<std::string>& params) {
    return kelbo::BuildApiUrl(params);
}

std::string TCommon::UrlDecode(std::string_view text) { return kelbo::UrlDecode(text); }
std::string TCommon::UrlEncode(std::string_view text) { return kelbo::UrlEncode(text); }

}  // namespace kelbo
