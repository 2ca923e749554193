/*
 * Creates, updates and copies the TCommon settings owned by TSettingsLoader.
 */
#include "browser/services/settings_loader.h"

namespace kelbo {

void TSettingsLoader::Load(std::string appDir, IMemberReader* zip) {
    // Replaces any settings already held.
    settings_ = std::make_unique<TCommon>(std::move(appDir), zip);
}

void TSettingsLoader::LoadAppConfig(std::string_view text) {
    if (settings_) settings_->LoadAppConfig(text);
}

void TSettingsLoader::BindAlipayAccount(std::string account) {
    if (settings_) settings_->AlipayAccount = std::move(account);
}

std::unique_ptr<TCommon> TSettingsLoader::CopyOf(const TCommon* from) {
    // A null source gives settings built from an empty folder and no archive reader.
    if (from == nullptr) return std::make_unique<TCommon>(std::string(), nullptr);
    return std::unique_ptr<TCommon>(new TCommon(*from));
}

}  // namespace kelbo
