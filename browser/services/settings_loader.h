#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "browser/services/tcommon.h"

namespace kelbo {

// The one writer of the settings: it makes them from the packaged archive and
// takes in the downloaded configuration and the Alipay account the service's
// pages bind. Everyone else reads them.
class TSettingsLoader {
  public:
    // Reads the packaged settings; throws as TCommon does.
    void Load(std::string appDir, IMemberReader* zip);
    // Settings made elsewhere (tests).
    void Adopt(std::unique_ptr<TCommon> settings) { settings_ = std::move(settings); }
    void Drop() { settings_.reset(); }

    // Both do nothing before the settings.
    void LoadAppConfig(std::string_view text);
    void BindAlipayAccount(std::string account);

    // Every setting of `from` as read, for another window; empty settings for null.
    static std::unique_ptr<TCommon> CopyOf(const TCommon* from);

    // Null before the settings and after Drop.
    const TCommon* Get() const { return settings_.get(); }

  private:
    std::unique_ptr<TCommon> settings_;
};

}  // namespace kelbo
