#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "browser/services/tab_data.h"

namespace kelbo {

// Anything that can hand out one member of the packaged settings archive.
class IMemberReader {
  public:
    virtual ~IMemberReader() = default;
    // Fills `out` with the member's bytes; false (and whatever arrived) on any failure.
    virtual bool ReadMember(const std::string& name, std::string& out) = 0;
};

// The browser's settings, packaged and downloaded, with the list of affiliate
// keys. Read once and then read-only: the key a request uses is chosen by
// `TAffiliateKeys`, the tab records are the window session's (`TTabRecords`).
class TCommon {
  public:
    // More keys than this in a configuration are not read; AppCount stops there.
    static constexpr int32_t kMaxAppKeys = 1000;

    // Reads "config.ini" from `zip` (may be null: everything stays empty).
    TCommon(std::string appDir, IMemberReader* zip);
    ~TCommon();
    TCommon& operator=(const TCommon&) = delete;

    std::vector<TAppKeyInfo> AppKeys;
    int32_t AppCount = 0;
    std::string AlipayAccount;
    std::string AppDir;    // ends in the folder separator
    std::string NickName;  // enciphered with the client key, as stored
    std::string RenovaUrl;
    std::string AppkeyUrl;
    std::string HomePage;
    std::string DefaultUrl;
    std::string SinaAppId;
    std::string QqAppId;
    std::string MyPid;
    std::string ShareText;
    float ShopFan = 0.0f;
    std::array<std::string, 10> ShortcutUrls;
    std::string OuterCode;

    void ReadPackagedSettings(IMemberReader* zip);
    void LoadAppConfig(std::string_view text);

    static std::string ClientDecipher(std::string_view text);
    static std::string ServerDecipher(std::string_view text);
    static void SortParams(std::vector<std::string>& params);
    static std::string BuildApiUrl(const std::vector<std::string>& params);
    static std::string UrlDecode(std::string_view text);
    static std::string UrlEncode(std::string_view text);

  private:
    // Copies are made only by the settings' loader, for another window.
    friend class TSettingsLoader;
    TCommon(const TCommon&) = default;
};

}  // namespace kelbo
