#include "browser/services/settings_loader.h"

namespace kelbo {

void TSettingsLoader::Load(std::string appDir, IMemberReader* zip) {
    settings_ = std::make_unique<TCommon>(std::move(appDir), zip);
}

void TSettingsLoader::LoadAppConfig(std::string_view text) {
    if (settings_) settings_->LoadAppConfig(text);
}

void TSettingsLoader::BindAlipayAccount(std::string account) {
    if (settings_) settings_->AlipayAccount = std::move(account);
}

std::unique_ptr<TCommon> TSettingsLoader::CopyOf(const TCommon* from) {
    auto copy = std::make_unique<TCommon>(from != nullptr ? from->AppDir : std::string(), nullptr);
    if (from == nullptr) return copy;
    copy->AppKeys = from->AppKeys;
    copy->AppCount = from->AppCount;
    copy->AlipayAccount = from->AlipayAccount;
    copy->NickName = from->NickName;
    copy->RenovaUrl = from->RenovaUrl;
    copy->AppkeyUrl = from->AppkeyUrl;
    copy->HomePage = from->HomePage;
    copy->DefaultUrl = from->DefaultUrl;
    copy->SinaAppId = from->SinaAppId;
    copy->QqAppId = from->QqAppId;
    copy->MyPid = from->MyPid;
    copy->ShareText = from->ShareText;
    copy->ShopFan = from->ShopFan;
    copy->ShortcutUrls = from->ShortcutUrls;
    copy->OuterCode = from->OuterCode;
    return copy;
}

}  // namespace kelbo
