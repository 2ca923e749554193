#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "browser/services/tab_data.h"

namespace kelbo {

// The affiliate key a request is signed with: one of the configuration's
// keys, chosen anew for every request. The settings keep the list; this
// keeps the choice, so the settings stay read-only once loaded.
class TAffiliateKeys {
  public:
    // Picks one of the first `appCount` of `appKeys` uniformly into
    // CurrentAppKey/CurrentAppSecret; none (an empty list, or a pick beyond
    // it) keeps them.
    void ChooseAppKey(const std::vector<TAppKeyInfo>& appKeys, int32_t appCount);
    // Signs with the deciphered CurrentAppSecret.
    std::string SignParams(const std::vector<std::string>& params) const;

    std::string CurrentAppKey;     // enciphered with the server key
    std::string CurrentAppSecret;  // enciphered with the server key
};

}  // namespace kelbo
