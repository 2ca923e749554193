/*
 * These tests check how a page's address and the configured pid decide the marketplace state, and
 * how tab records change when a title arrives or a known item is copied. DecideMarketplace gets
 * the URL, the item id that GetItemId parses from it, and the pid. SaveTitleRecord and
 * CopyKnownItem both work on a TTabRecords keyed by tab id.
 */
#include "browser/shell/cashback/logic/marketplace_page.h"

#include <gtest/gtest.h>

#include "browser/cashback/item_id.h"

using namespace kelbo;
using namespace kelbo::shell;

// In this table, jd.com is not a marketplace, and an upper-case host is not one either. Only an
// address that carries the configured pid is in the channel, and an empty pid never matches. A
// hint item appears only when the page is in the channel and has an item id.
TEST(DecideMarketplace, Table) {
    struct Case {
        std::string url;
        std::string pid;
        bool marketplace, inChannel;
        std::string hintItem;
    };
    const std::vector<Case> cases = {
        {"http://www.jd.com/", "mm_1_2_3", false, false, ""},
        {"http://item.taobao.com/item.htm?id=123456", "mm_1_2_3", true, false, ""},
        {"http://detail.tmall.com/item.htm?id=77&pid=mm_1_2_3", "mm_1_2_3", true, true, "77"},
        {"http://www.taobao.com/", "mm_1_2_3", true, false, ""},
        // In the channel without an item: the bar shows the icon only.
        {"http://www.taobao.com/?pid=mm_1_2_3", "mm_1_2_3", true, true, ""},
        {"http://item.taobao.com/item.htm?id=9", "", true, false, ""},
        {"http://item.TAOBAO.com/item.htm?id=9", "", false, false, ""},
    };
    for (const Case& c : cases) {
        const MarketplaceState state = DecideMarketplace(c.url, GetItemId(c.url), c.pid);
        EXPECT_EQ(state.marketplace, c.marketplace) << c.url;
        EXPECT_EQ(state.inChannel, c.inChannel) << c.url;
        EXPECT_EQ(state.hintItemId, c.hintItem) << c.url;
    }
}

TEST(TitleChange, BlankTitleChangesNothingAndATitleClearsTheItem) {
    TTabRecords records;
    // The fields are, in order: tab id, Url, Title, ItemId, Price, Cashback and ItemTitle.
    records.SaveTabData({3, "http://old/", "Old", "42", "10.00", "3.00", "Item"});
    // A title of whitespace only returns false and leaves the record as it was, URL included.
    EXPECT_FALSE(SaveTitleRecord(records, 3, "http://new/", " \t\r\n"));
    EXPECT_EQ(records.FindTab(3)->ItemId, "42");

    // A real title replaces the URL and the title, and empties the item fields, so a stale price
    // cannot stay on a new page.
    EXPECT_TRUE(SaveTitleRecord(records, 3, "http://new/", " New "));
    const TTabData record = *records.FindTab(3);
    EXPECT_EQ(record.Url, "http://new/");
    EXPECT_EQ(record.Title, " New ");  // stored untrimmed
    EXPECT_EQ(record.ItemId, "");
    EXPECT_EQ(record.Price, "");
}

TEST(TitleChange, KnownItemOfAnotherTabIsCopied) {
    TTabRecords records;
    records.SaveTabData(
        {0, "http://item.taobao.com/item.htm?id=555", "A", "555", "128.00", "3.84", "Shoes"});
    // The URL differs by an extra parameter, so the match is made on the item id and not on the
    // address.
    SaveTitleRecord(records, 1, "http://item.taobao.com/item.htm?id=555&x=1", "B");
    // The item fields come from tab 0's record for "555", while the tab keeps its own Title.
    CopyKnownItem(records, 1, "555");
    const TTabData copied = *records.FindTab(1);
    EXPECT_EQ(copied.ItemId, "555");
    EXPECT_EQ(copied.Price, "128.00");
    EXPECT_EQ(copied.Cashback, "3.84");
    EXPECT_EQ(copied.ItemTitle, "Shoes");
    EXPECT_EQ(copied.Title, "B");

    // An unknown item copies nothing.
    SaveTitleRecord(records, 2, "http://item.taobao.com/item.htm?id=777", "C");
    // No other tab holds item "777", so tab 2's empty price stays empty.
    CopyKnownItem(records, 2, "777");
    EXPECT_EQ(records.FindTab(2)->Price, "");
}
