/*
 * Tests for TTabRecords, a store of per-tab records keyed by tab id. Saving replaces a tab's whole
 * record. Item lookups trim the query but compare it exactly. Calls about an absent tab change no
 * record and no output argument. When several tabs share an item, the lowest tab id wins.
 */
#include "browser/services/tab_records.h"

#include <gtest/gtest.h>

namespace kelbo {
namespace {

// Sets only the id, url and item id; every other field keeps its default, and the overwrite test
// relies on that.
TTabData Tab(int32_t id, std::string url = {}, std::string item = {}) {
    TTabData t;
    t.TabId = id;
    t.Url = std::move(url);
    t.ItemId = std::move(item);
    return t;
}

TEST(TTabRecords, SaveTabDataOverwritesEveryTextAndKeepsOneRecord) {
    TTabRecords records;
    TTabData full = Tab(3, "http://a", "12345");
    // Whole strings moved in: GCC 12 at -O3 warns falsely on assigning a literal here.
    full.Price = std::string("50.00");
    full.Cashback = std::string("3.75");
    full.ItemTitle = std::string("T");
    records.SaveTabData(full);
    // This second save carries an empty price, cashback and title, so the checks below show that a
    // save replaces the record instead of merging into it.
    records.SaveTabData(Tab(3, "http://b"));
    ASSERT_EQ(records.TabCount(), 1u);
    TTabData now = *records.FindTab(3);
    EXPECT_EQ(now.Url, "http://b");
    EXPECT_EQ(now.ItemId, "");
    EXPECT_EQ(now.Price, "");
    EXPECT_EQ(now.Cashback, "");
    EXPECT_EQ(now.ItemTitle, "");
}

TEST(TTabRecords, ItemLookupsTrimButCompareExactly) {
    TTabRecords records;
    records.SaveTabData(Tab(0, "", "12345"));
    records.SaveTabData(Tab(1, "", "012345"));
    // Surrounding spaces and a tab are stripped, yet "012345" still finds only tab 1: the lookup
    // does no numeric normalising.
    EXPECT_EQ(records.FindTabByItemId("  12345\t")->TabId, 0);
    EXPECT_EQ(records.FindTabByItemId("012345")->TabId, 1);
    EXPECT_FALSE(records.IsItemKnown("1234"));
    EXPECT_FALSE(records.IsItemKnown("ABC"));
    records.SaveTabData(Tab(2, "", "abc"));
    // Case matters here: a stored "abc" does not make "ABC" known.
    EXPECT_FALSE(records.IsItemKnown("ABC"));
}

TEST(TTabRecords, MissingTabsChangeNothing) {
    TTabRecords records;
    records.SaveTabData(Tab(1, "http://x"));
    records.SetTabItem(7, "1", "2", "3", "4");
    EXPECT_FALSE(records.IsItemKnown("1"));
    std::string url = "keep", title = "me";
    // For a missing tab both output strings keep what the caller put in them.
    records.GetTabPage(7, url, title);
    EXPECT_EQ(url, "keep");
    EXPECT_EQ(title, "me");
    EXPECT_FALSE(records.FindTab(7).has_value());
    EXPECT_FALSE(records.TabExists(7));
    records.GetTabPage(1, url, title);
    EXPECT_EQ(url, "http://x");
}

TEST(TTabRecords, NoItemAnswerMakesZeroKnown) {
    TTabRecords records;
    records.SaveTabData(Tab(4));
    // An item id of "0" is stored like any other, so IsItemKnown reports it as known.
    records.SetTabItem(4, "0", "0", "0", "");
    EXPECT_TRUE(records.IsItemKnown("0"));
}

TEST(TTabRecords, ItemLookupsFindTheLowestTabId) {
    TTabRecords records;
    records.SaveTabData(Tab(5, "", "42"));
    records.SaveTabData(Tab(2, "", "42"));
    // Tab 5 was saved first, yet tab 2 is found, so the match goes by lowest id and not by
    // insertion order.
    EXPECT_EQ(records.FindTabByItemId("42")->TabId, 2);
    records.Clear();
    EXPECT_EQ(records.TabCount(), 0u);
}

}  // namespace
}  // namespace kelbo
