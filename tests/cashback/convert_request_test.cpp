#include "browser/cashback/convert_request.h"

#include <gtest/gtest.h>

#include "browser/services/keys.h"
#include "browser/services/signing.h"
#include "browser/services/tcommon.h"
#include "browser/services/value_cipher.h"

namespace kelbo {
namespace {

std::string Enc(const std::string& plain, bool server) {
    CipherKey key;
    if (server) {
        TServerKey().GetKey(key);
    } else {
        TClientKey().GetKey(key);
    }
    return EncipherText(plain, key);
}

TEST(ConvertRequest, TimestampPattern) {
    std::tm t{};
    t.tm_year = 112;
    t.tm_mon = 2;
    t.tm_mday = 3;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    EXPECT_EQ(FormatTimestamp(t), "2012-03-03 09:05:07");
}

TEST(ConvertRequest, UrlFromEncipheredSettings) {
    TCommon common("", nullptr);
    common.AppCount = 1;
    common.AppKeys.push_back({Enc("12345678", true), Enc("sec", true)});
    common.NickName = Enc("\xBF\xC9\xC0\xD6", false);  // GBK nick
    std::string url = BuildConvertUrl(common, " 520136911234 ", "2012-03-03 09:05:07");

    const std::string nickUtf8 = "\xE5\x8F\xAF\xE4\xB9\x90";
    std::string sign = Md5Hex(
        "sec"
        "app_key12345678"
        "fieldstitle,pic_url,price,click_url,num_iid,commission,commission_rate,commission_num,"
        "commission_volume"
        "formatxml"
        "methodtaobao.taobaoke.items.convert"
        "nick" +
        nickUtf8 +
        "num_iids520136911234"
        "outer_code1"
        "timestamp2012-03-03 09:05:07"
        "v2.0");
    EXPECT_EQ(url, std::string(kGatewayPrefix) +
                       "app_key=12345678"
                       "&fields=title,pic_url,price,click_url,num_iid,commission,commission_rate,"
                       "commission_num,commission_volume"
                       "&format=xml&method=taobao.taobaoke.items.convert"
                       "&nick=" +
                       nickUtf8 + "&num_iids=520136911234&sign=" + sign +
                       "&timestamp=2012-03-03 09:05:07&v=2.0&outer_code=1");
    EXPECT_EQ(common.CurrentAppKey, common.AppKeys[0].AppKey);
}

TEST(ConvertRequest, NoKeysStillBuildsARequest) {
    TCommon common("", nullptr);
    std::string url = BuildConvertUrl(common, "1", "2012-03-03 09:05:07");
    EXPECT_EQ(url.rfind(std::string(kGatewayPrefix) + "app_key=&fields=", 0), 0u);
    EXPECT_NE(url.find("&nick=&num_iids=1&sign="), std::string::npos);
}

}  // namespace
}  // namespace kelbo
