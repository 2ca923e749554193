/*
 * Checks how an item id is read from a page address and which addresses count as marketplace ones.
 */
#include "browser/cashback/item_id.h"

#include <gtest/gtest.h>

namespace kelbo {
namespace {

TEST(GetItemId, MarkerRules) {
    const std::string t = "http://item.taobao.com";
    struct Case {
        std::string url;
        std::string id;
    } cases[] = {
        {t + "/item.htm?id=123456&spm=x", "123456"},
        {t + "/item.htm?id=123456", "123456"},
        {t + "/item.htm?id=12#reviews", "12#reviews"},
        {t + "/item.htm?spm=a1&id=998&cm=2", "998"},
        {t + "/item.htm?item_id=77&x=1", "77"},
        {t + "/go?x=1&to=item.htm?id=555", ""},  // first "&" before the id
        {t + "/item.htm?id=1&id=2", "1"},
        {t + "/list?ItemId=4242", "4242"},
        {t + "/list?itemid=4242", ""},
        {t + "/x.htm?item_num_id=31&z", "31"},
        {t + "/x.htm?item_num_id=31", "31"},
        {"http://detail.tmall.com/item.htm?id=42", "42"},
        {"http://example.com/item.htm?id=5", ""},
        {"http://example.com/r?u=taobao.com&id=7&k=1", "7"},  // domain text anywhere
        {"", ""},
        {t + "/item.htm?id=", ""},
        {t + "/ITEM.HTM?ID=9", ""},
    };
    // Markers are case-sensitive, so itemid and ID= give nothing; a fragment is not cut off, and
    // the domain text may appear anywhere in the address, even inside a parameter.
    for (const Case& c : cases) EXPECT_EQ(GetItemId(c.url), c.id) << c.url;
}

TEST(IsMarketplaceUrl, DomainTextsAreCaseSensitive) {
    EXPECT_TRUE(IsMarketplaceUrl("http://s.taobao.com/search?q=x"));
    EXPECT_TRUE(IsMarketplaceUrl("http://www.tmall.com/"));
    // An upper-case host is rejected even though URL hosts are otherwise case-insensitive.
    EXPECT_FALSE(IsMarketplaceUrl("http://WWW.TAOBAO.COM/"));
    EXPECT_FALSE(IsMarketplaceUrl("http://www.kelbo.com/"));
}

}  // namespace
}  // namespace kelbo
