/*
 * Checks that ChooseAppKey copies one key and secret pair from the list into CurrentAppKey and
 * CurrentAppSecret, leaves them alone when the announced count exceeds the list, and over repeated
 * calls reaches every entry.
 */
#include "browser/services/affiliate_keys.h"

#include <gtest/gtest.h>

#include <set>

namespace kelbo {
namespace {

TEST(TAffiliateKeys, ChooseAppKey) {
    TAffiliateKeys keys;
    std::vector<TAppKeyInfo> appKeys;
    keys.ChooseAppKey(appKeys, 0);
    EXPECT_EQ(keys.CurrentAppKey, "");
    appKeys.push_back({"K1", "S1"});
    for (int i = 0; i < 5; ++i) {
        keys.ChooseAppKey(appKeys, 1);
        EXPECT_EQ(keys.CurrentAppKey, "K1");
        EXPECT_EQ(keys.CurrentAppSecret, "S1");
    }
    appKeys.push_back({"K2", "S2"});
    appKeys.push_back({"K3", "S3"});
    std::set<std::string> seen;
    // Stops as soon as all three keys have been seen; 300 calls give the choice ample room to
    // vary.
    for (int i = 0; i < 300 && seen.size() < 3; ++i) {
        keys.ChooseAppKey(appKeys, 3);
        seen.insert(keys.CurrentAppKey);
    }
    EXPECT_EQ(seen.size(), 3u);
}

TEST(TAffiliateKeys, ChooseAppKeyBeyondTheListKeepsTheCurrentPair) {
    TAffiliateKeys keys;
    keys.CurrentAppKey = "before";
    keys.ChooseAppKey({}, 5);  // announced more than are there
    EXPECT_EQ(keys.CurrentAppKey, "before");
}

}  // namespace
}  // namespace kelbo
