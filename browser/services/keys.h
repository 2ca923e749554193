#pragma once

#include "browser/services/value_cipher.h"

namespace kelbo {

// The two keys of the settings cipher. Each object builds its sixteen bytes at
// run time and wipes them when destroyed; make one per operation.
class TClientKey {
  public:
    TClientKey();
    ~TClientKey();
    TClientKey(const TClientKey&) = delete;
    TClientKey& operator=(const TClientKey&) = delete;
    void GetKey(CipherKey& out) const { out = key_; }

  private:
    CipherKey key_{};
};

// Key of the affiliate application keys and secrets in the downloaded configuration.
class TServerKey {
  public:
    TServerKey();
    ~TServerKey();
    TServerKey(const TServerKey&) = delete;
    TServerKey& operator=(const TServerKey&) = delete;
    void GetKey(CipherKey& out) const { out = key_; }

  private:
    CipherKey key_{};
};

// Encipher with a freshly built key: how settings are prepared for the browser.
std::string ClientEncipherText(std::string_view plain);
std::string ServerEncipherText(std::string_view plain);

// Decipher with a freshly built key; any failure gives the empty text.
std::string ClientDecipherText(std::string_view cipher);
std::string ServerDecipherText(std::string_view cipher);

}  // namespace kelbo
