/*
 * Tests how request parameters are ordered, signed and joined into a gateway address, and the URL
 * codec. Parameters are pieces that carry their own leading & and =; SignParams hashes the secret
 * followed by every name and value with those separators dropped, while BuildApiUrl keeps the
 * given order after kGatewayPrefix.
 */
#include "browser/services/signing.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "browser/services/url_codec.h"
#include "common/error.h"

namespace kelbo {
namespace {

// Already in request order, with an empty sign entry and outer_code placed after v.
const std::vector<std::string> kConvertParams = {
    "app_key=12345678",
    "&fields=title,pic_url,price,click_url,num_iid,commission,commission_rate,commission_num,"
    "commission_volume",
    "&format=xml",
    "&method=taobao.taobaoke.items.convert",
    "&nick=kelbo",
    "&num_iids=520136911234",
    "&sign=",
    "&timestamp=2012-03-03 09:05:07",
    "&v=2.0",
    "&outer_code=1",
};

// Cases: case is ignored, punctuation sorts before digits and digits before letters, a prefix
// sorts first, and a byte above 0x7F sorts after letters.
TEST(CompareParamText, LocaleLikeOrder) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"", "a", -1},  {"a", "B", -1}, {"abc", "ABC", 0}, {"&x", "0", -1},   {"#", "_", -1},
        {"=", "a", -1}, {"9", "a", -1}, {"Z#a", "a", 1},   {"ab", "abc", -1}, {"z", "\xD6\xD0", -1},
    };
    for (const Case& c : cases) {
        int r = CompareParamText(c.a, c.b);
        // Only the sign of the result is specified.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(SortParams, KeepsTheOrderOfARequestList) {
    std::vector<std::string> params = kConvertParams;
    SortParams(params);
    // A list of request pieces comes back unchanged, outer_code still last.
    EXPECT_EQ(params, kConvertParams);
}

TEST(SortParams, PlainListsComeOutAscendingAndZHashBecomesAmpersand) {
    std::vector<std::string> params = {"v2.0", "", "nickB", "appkey", "Z#x", "format"};
    SortParams(params);
    // The empty piece sorts first and Z#x sorts as it stands, after the letters; only then does
    // its Z# turn into &.
    EXPECT_EQ(params, (std::vector<std::string>{"", "appkey", "format", "nickB", "v2.0", "&x"}));
    std::vector<std::string> none;
    SortParams(none);
    EXPECT_TRUE(none.empty());
    std::vector<std::string> one = {"a&b"};
    SortParams(one);
    EXPECT_EQ(one, std::vector<std::string>{"a&b"});
}

TEST(SignParams, SecretThenParametersByNameWithoutSeparators) {
    // Sorted by name, so outer_code moves between num_iids and timestamp, and the empty sign entry
    // is left out.
    std::string expected = Md5Hex(
        "secret"
        "app_key12345678"
        "fieldstitle,pic_url,price,click_url,num_iid,commission,commission_rate,commission_num,"
        "commission_volume"
        "formatxml"
        "methodtaobao.taobaoke.items.convert"
        "nickkelbo"
        "num_iids520136911234"
        "outer_code1"
        "timestamp2012-03-03 09:05:07"
        "v2.0");
    EXPECT_EQ(SignParams(kConvertParams, "secret"), expected);
    EXPECT_EQ(expected.size(), 32u);
    EXPECT_EQ(expected.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

TEST(SignParams, SameSignInAnyOrder) {
    std::vector<std::string> shuffled = kConvertParams;
    std::reverse(shuffled.begin(), shuffled.end());
    // Reversing and then rotating by three gives an order unlike the original.
    std::rotate(shuffled.begin(), shuffled.begin() + 3, shuffled.end());
    EXPECT_EQ(SignParams(shuffled, "s"), SignParams(kConvertParams, "s"));
}

// Only the sign parameter itself is left out; "sign" inside another name or
// value is signed as it stands.
TEST(SignParams, OnlyTheSignParameterIsLeftOut) {
    EXPECT_EQ(SignParams({"&nick=designer", "&sign=", "&v=2.0"}, ""), Md5Hex("nickdesignerv2.0"));
    EXPECT_EQ(SignParams({"&sign=ABC", "&signs=x", "&assign=sign"}, ""),
              Md5Hex("assignsignsignsx"));
    // A first piece without & is read the same way, and an empty secret adds nothing.
    EXPECT_EQ(SignParams({"sign=", "app_key=k"}, ""), Md5Hex("app_keyk"));  // empty secret
}

// Only the separators go; a value keeps its own "=", "&" and "Z#", and goes on
// the wire escaped so that the gateway decodes those very bytes.
TEST(SignParams, ValuesKeepTheirOwnSeparatorsAndAreEscapedOnTheWire) {
    EXPECT_EQ(SignParams({"&nick=a=b&c", "&v=Z#"}, ""), Md5Hex("nicka=b&cvZ#"));
    // Within the value, = & + % # and ; are escaped while blanks and bytes above 0x7F pass; the
    // name and its own = stay.
    EXPECT_EQ(EscapeParamValue("&nick=a=b&c+d%e#f;g h\xE4"),
              "&nick=a%3Db%26c%2Bd%25e%23f%3Bg h\xE4");
    EXPECT_EQ(EscapeParamValue("app_key=12345678"), "app_key=12345678");
}

TEST(BuildApiUrl, GatewayPrefixAndTheGivenOrder) {
    std::string url = BuildApiUrl(kConvertParams);
    std::string expected(kGatewayPrefix);
    for (const auto& p : kConvertParams) expected += p;
    EXPECT_EQ(url, expected);
    // Every Z# becomes &, also inside a value.
    EXPECT_EQ(BuildApiUrl({"app_key=a", "&nick=Z#Z#"}),
              std::string(kGatewayPrefix) + "app_key=a&nick=&&");
}

TEST(UrlCodec, EncodeEveryByteButBlank) {
    // Every byte, letters included, becomes %XX; only a blank becomes +.
    EXPECT_EQ(UrlEncode("a b"), "%61+%62");
    EXPECT_EQ(UrlEncode(""), "");
    EXPECT_EQ(UrlEncode("\xD6\xD0"), "%D6%D0");
    EXPECT_EQ(UrlEncode(std::string("\0", 1)), "%00");
}

TEST(UrlCodec, Decode) {
    EXPECT_EQ(UrlDecode("%41+b"), "A b");
    EXPECT_EQ(UrlDecode("%00"), std::string("\0", 1));
    EXPECT_EQ(UrlDecode("%e4%b8%ad"), "\xE4\xB8\xAD");
    EXPECT_EQ(UrlDecode(UrlEncode("x y\xFF")), "x y\xFF");
    // Short, non-hex or blank-containing escapes must throw KelboError with this message; reaching
    // ADD_FAILURE means none was thrown.
    for (const char* bad : {"%4", "%", "a%G1", "%1 "}) {
        try {
            UrlDecode(bad);
            ADD_FAILURE() << bad;
        } catch (const KelboError& e) {
            EXPECT_STREQ(e.what(), "Invalid hex digit in URL") << bad;
        }
    }
}

}  // namespace
}  // namespace kelbo
