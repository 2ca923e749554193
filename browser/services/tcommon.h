#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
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

// The browser's shared state: packaged and downloaded settings, the affiliate
// keys and the tab registry. The registry is guarded by one mutex so lookup
// workers may store from their threads; lookups hand out copies, never
// references into the registry.
class TCommon {
  public:
    // More keys than this in a configuration are not read; AppCount stops there.
    static constexpr int32_t kMaxAppKeys = 1000;

    // Reads "config.ini" from `zip` (may be null: everything stays empty).
    TCommon(std::string appDir, IMemberReader* zip);
    ~TCommon();
    TCommon(const TCommon&) = delete;
    TCommon& operator=(const TCommon&) = delete;

    std::vector<TAppKeyInfo> AppKeys;
    int32_t AppCount = 0;
    std::string AlipayAccount;
    std::string AppDir;            // ends in the folder separator
    std::string CurrentAppKey;     // enciphered with the server key
    std::string CurrentAppSecret;  // enciphered with the server key
    std::string NickName;          // enciphered with the client key, as stored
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
    // The window that receives lookup results; opaque to the services.
    void* MainWindow = nullptr;

    // Tab registry.
    void SaveTabData(const TTabData& value);
    bool TabExists(int32_t tabId) const;
    std::optional<TTabData> FindTab(int32_t tabId) const;
    void GetTabPage(int32_t tabId, std::string& url, std::string& title) const;
    std::optional<TTabData> FindTabByItemId(std::string_view itemId) const;
    bool IsItemKnown(std::string_view itemId) const;
    void SetTabItem(int32_t tabId, const std::string& itemId, const std::string& price,
                    const std::string& cashback, const std::string& itemTitle);
    size_t TabCount() const;

    // Picks one of AppKeys uniformly into CurrentAppKey/CurrentAppSecret; none keeps them.
    void ChooseAppKey();

    void ReadPackagedSettings(IMemberReader* zip);
    void LoadAppConfig(std::string_view text);

    static std::string ClientDecipher(std::string_view text);
    static std::string ServerDecipher(std::string_view text);
    static void SortParams(std::vector<std::string>& params);
    // Signs with the deciphered CurrentAppSecret.
    std::string SignParams(const std::vector<std::string>& params) const;
    static std::string BuildApiUrl(const std::vector<std::string>& params);
    static std::string UrlDecode(std::string_view text);
    static std::string UrlEncode(std::string_view text);

  private:
    mutable std::mutex registryMutex_;
    std::vector<TTabData> tabList_;
};

}  // namespace kelbo
