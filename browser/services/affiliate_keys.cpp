/*
 * Chooses the affiliate key for each request and signs with its deciphered secret.
 */
#include "browser/services/affiliate_keys.h"

#include <chrono>
#include <random>

#include "browser/services/keys.h"
#include "browser/services/signing.h"

namespace kelbo {

void TAffiliateKeys::ChooseAppKey(const std::vector<TAppKeyInfo>& appKeys, int32_t appCount) {
    // Seeded from the clock on every call, so successive requests can draw different keys.
    auto seed = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::mt19937 generator(static_cast<std::mt19937::result_type>(seed));
    size_t index = 0;
    // With appCount zero or negative the index stays 0, so the first key is taken whenever the
    // list has one.
    if (appCount > 0) {
        std::uniform_int_distribution<int32_t> pick(0, appCount - 1);
        index = static_cast<size_t>(pick(generator));
    }
    if (index >= appKeys.size()) return;
    CurrentAppKey = appKeys[index].AppKey;
    CurrentAppSecret = appKeys[index].AppSecret;
}

std::string TAffiliateKeys::SignParams(const std::vector<std::string>& params) const {
    // A secret that fails to decipher gives the empty text, and the parameters are then signed
    // with no secret.
    return kelbo::SignParams(params, ServerDecipherText(CurrentAppSecret));
}

}  // namespace kelbo
