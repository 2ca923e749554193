/*
 * Checks how a lookup request is formed: the gateway timestamp text, the convert URL built from
 * enciphered settings with its MD5 sign, and which page addresses start a lookup and for which
 * item id. The URL tests encipher known keys and a nick with the same helpers the browser uses,
 * then compare the exact text the builder gives back.
 */
#include "browser/cashback/convert_request.h"

#include <gtest/gtest.h>

#include "browser/services/affiliate_keys.h"
#include "browser/services/keys.h"
#include "browser/services/signing.h"
#include "browser/services/tab_records.h"
#include "browser/services/tcommon.h"
#include "browser/services/value_cipher.h"

namespace kelbo {
namespace {

TEST(ConvertRequest, TimestampPattern) {
    std::tm t{};
    // std::tm counts years from 1900 and months from zero, so 112 and 2 give 2012-03; day, hour,
    // minute and second are each padded to two digits.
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
    common.AppKeys.push_back({ServerEncipherText("12345678"), ServerEncipherText("sec")});
    common.NickName = ClientEncipherText("\xBF\xC9\xC0\xD6");  // GBK nick
    TAffiliateKeys keys;
    // The item id goes in with blanks around it and comes out trimmed in num_iids.
    std::string url = BuildConvertUrl(common, keys, " 520136911234 ", "2012-03-03 09:05:07");

    const std::string nickUtf8 = "\xE5\x8F\xAF\xE4\xB9\x90";
    // The sign is the MD5 hex of the secret followed by every parameter as name plus value in name
    // order, outer_code included, with the nick as its UTF-8 bytes and the timestamp's blank kept.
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
    // In the URL the values are not escaped, the sign sits before timestamp, and outer_code comes
    // last although it is signed in name order.
    EXPECT_EQ(url, std::string(kGatewayPrefix) +
                       "app_key=12345678"
                       "&fields=title,pic_url,price,click_url,num_iid,commission,commission_rate,"
                       "commission_num,commission_volume"
                       "&format=xml&method=taobao.taobaoke.items.convert"
                       "&nick=" +
                       nickUtf8 + "&num_iids=520136911234&sign=" + sign +
                       "&timestamp=2012-03-03 09:05:07&v=2.0&outer_code=1");
    // The key that was used is recorded in its enciphered form.
    EXPECT_EQ(keys.CurrentAppKey, common.AppKeys[0].AppKey);
}

TEST(ConvertRequest, NoKeysStillBuildsARequest) {
    TCommon common("", nullptr);
    TAffiliateKeys keys;
    std::string url = BuildConvertUrl(common, keys, "1", "2012-03-03 09:05:07");
    // With no keys and no nick, app_key and nick go out empty rather than the request failing.
    EXPECT_EQ(url.rfind(std::string(kGatewayPrefix) + "app_key=&fields=", 0), 0u);
    EXPECT_NE(url.find("&nick=&num_iids=1&sign="), std::string::npos);
}

// Which page addresses start a lookup, and for which item.
TEST(ConvertRequest, CommissionItemFor) {
    TTabRecords records;
    TTabData other;
    other.TabId = 4;
    other.ItemId = " 777 ";  // another tab, open or closed, already holds this item
    records.SaveTabData(other);
    TTabData own;
    own.TabId = 5;  // the page's own tab: its item fields were just cleared
    records.SaveTabData(own);

    const std::string twenty(20, '1');
    struct Case {
        std::string url;
        std::string item;
    } cases[] = {
        {"http://item.taobao.com/item.htm?id=123&spm=x", "123"},
        {"http://detail.tmall.com/item.htm?id=" + twenty, twenty},    // 20 bytes: asked
        {"http://detail.tmall.com/item.htm?id=" + twenty + "2", ""},  // 21 bytes: not
        {"http://item.taobao.com/item.htm?id=777", ""},               // known item
        {"http://item.taobao.com/item.htm?id=777 ", ""},              // known after trimming
        {"http://s.taobao.com/search?q=x", ""},                       // no item id
        {"http://www.example.com/item.htm?id=123", ""},               // not a marketplace
        {"http://item.taobao.com/item.htm?id= 9 ", " 9 "},            // handed on untrimmed
    };
    // Twenty bytes is the longest id still asked for; one more byte and no lookup starts. An id
    // another tab already holds, compared after trimming, starts none either, while a new id is
    // handed on untrimmed.
    for (const Case& c : cases) EXPECT_EQ(CommissionItemFor(records, c.url), c.item) << c.url;
}

}  // namespace
}  // namespace kelbo
