// The browser's own history: what is kept, completion order, and forgetting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/store/store_fixture.h"

using namespace kelbo::store;
using kelbo::test::StoreTest;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::system_clock;
// A fixed instant, so results do not depend on the clock.
const Clock::time_point kNoon = Clock::time_point(1'765'000'000'000ms);

std::vector<std::string> Urls(const std::vector<HistoryEntry>& entries) {
    std::vector<std::string> urls;
    for (const HistoryEntry& entry : entries) urls.push_back(entry.url);
    return urls;
}

}  // namespace

TEST_F(StoreTest, VisitsCountUpAndKeepTheLatestTitleAndTime) {
    HistoryStore& history = Open().History();
    EXPECT_TRUE(history.RecordVisit("http://www.kelbo.com/", "Kelbo", kNoon));
    // A later time with an empty title; the expectations below show the time is kept.
    EXPECT_TRUE(history.RecordVisit("http://www.kelbo.com/", "", kNoon + 1h));
    // An earlier visit still counts, but the last visit time stays at kNoon + 1h.
    EXPECT_TRUE(history.RecordVisit("http://www.kelbo.com/", "Kelbo 返利网", kNoon - 1h));
    history.UpdateTitle("http://www.kelbo.com/", "Kelbo 返利网 - 首页");
    // Counts as typed without adding a visit, so visitCount stays 3.
    EXPECT_TRUE(history.RecordTyped("http://www.kelbo.com/", kNoon));

    const auto entries = history.Recent("", 10);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].title, "Kelbo 返利网 - 首页");
    // Three visits; the title shown is the one set by UpdateTitle.
    EXPECT_EQ(entries[0].visitCount, 3);
    EXPECT_EQ(entries[0].typedCount, 1);
    EXPECT_EQ(entries[0].lastVisit, kNoon + 1h);
}

TEST_F(StoreTest, OnlyWebAddressesWithinTheLimitAreKeptAndTitlesAreCut) {
    HistoryStore& history = Open().History();
    // Each address paired with whether RecordVisit is expected to keep it; only web and file
    // addresses of allowed length are.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://www.kelbo.com/", true},
        {"file:///home/a/page.html", true},
        {"about:blank", false},
        {"ABOUT:blank", false},
        {"data:text/html,<b>x</b>", false},
        {"javascript:alert(1)", false},
        {"", false},
        {"http://x.example/" + std::string(kMaxUrlBytes, 'a'), false},
    };
    for (const auto& [url, kept] : cases) {
        EXPECT_EQ(history.RecordVisit(url, "t", kNoon), kept) << url.substr(0, 40);
    }
    // Only the https and file addresses were kept; uppercase ABOUT: is refused like about:.
    EXPECT_EQ(history.Count(), 2);

    // A title over the limit is cut at a character boundary (3-byte characters here).
    std::string title;
    while (title.size() <= kMaxTitleBytes) title += "返";
    // The title is just over kMaxTitleBytes: with a limit of 10 it would grow to 12 bytes and be
    // cut to 9.
    history.RecordVisit("https://long.example/", title, kNoon);
    const std::string kept = history.Recent("long.example", 1)[0].title;
    EXPECT_LE(kept.size(), kMaxTitleBytes);
    // A whole number of 3-byte characters, so no character was split.
    EXPECT_EQ(kept.size() % 3, 0u);
    // The kept title is the start of the original.
    EXPECT_EQ(title.compare(0, kept.size(), kept), 0);
}

TEST_F(StoreTest, CompletionMatchesThePrefixWithOrWithoutSchemeAndWwwTypedFirst) {
    HistoryStore& history = Open().History();
    // Visited often, never typed.
    for (int i = 0; i < 5; ++i) history.RecordVisit("http://www.kelbo.com/often", "", kNoon);
    // Older than the others below, with one visit and never typed.
    history.RecordVisit("https://kelbo.com.cn/", "", kNoon + 2h);
    history.RecordVisit("http://www.kelbo.com/", "", kNoon);
    history.RecordTyped("http://www.kelbo.com/", kNoon);
    history.RecordVisit("http://kelbo.example/recent", "", kNoon + 3h);
    history.RecordVisit("http://other.example/kelbo", "", kNoon + 4h);
    // The underscore is literal here and matches only for the "k_l" prefix.
    history.RecordVisit("http://www.k_lbo.com/", "", kNoon);

    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"kel",
         {"http://www.kelbo.com/", "http://www.kelbo.com/often", "http://kelbo.example/recent",
          "https://kelbo.com.cn/"}},
        {"KELBO.COM",
         {"http://www.kelbo.com/", "http://www.kelbo.com/often", "https://kelbo.com.cn/"}},
        {"www.kelbo.com/o", {"http://www.kelbo.com/often"}},
        {"https://", {"https://kelbo.com.cn/"}},
        {"https://kel", {"https://kelbo.com.cn/"}},
        {"HTTP://WWW.KEL", {"http://www.kelbo.com/", "http://www.kelbo.com/often"}},
        {"ww", {"http://www.kelbo.com/", "http://www.kelbo.com/often", "http://www.k_lbo.com/"}},
        {"  kelbo.example", {"http://kelbo.example/recent"}},
        // LIKE's wildcards are plain characters here.
        {"k_l", {"http://www.k_lbo.com/"}},
        {"%", {}},
        {"other.example/kelbo", {"http://other.example/kelbo"}},
        {"", {}},
        {"zzz", {}},
    };
    for (const auto& [prefix, expected] : cases) {
        EXPECT_EQ(Urls(history.Complete(prefix, 10)), expected) << "prefix: " << prefix;
    }
    // The limit caps the list.
    EXPECT_EQ(history.Complete("kel", 2).size(), 2u);
}

TEST_F(StoreTest, TheHistoryViewSearchesNewestFirstAndForgetsOnRequest) {
    HistoryStore& history = Open().History();
    history.RecordVisit("http://a.example/", "苹果", kNoon - 48h);
    history.RecordVisit("http://b.example/", "Banana", kNoon - 2h);
    history.RecordVisit("http://c.example/", "Cherry", kNoon - 30min);
    history.RecordVisit("http://d.example/50%", "Date", kNoon);

    // Newest first.
    EXPECT_EQ(Urls(history.Recent("", 10)),
              (std::vector<std::string>{"http://d.example/50%", "http://c.example/",
                                        "http://b.example/", "http://a.example/"}));
    // The third argument skips that many entries before the two returned.
    EXPECT_EQ(Urls(history.Recent("", 2, 1)),
              (std::vector<std::string>{"http://c.example/", "http://b.example/"}));
    // Title search ignores case.
    EXPECT_EQ(Urls(history.Recent("banana", 10)), (std::vector<std::string>{"http://b.example/"}));
    EXPECT_EQ(Urls(history.Recent("苹果", 10)), (std::vector<std::string>{"http://a.example/"}));
    // '%' is matched as itself, not as a wildcard.
    EXPECT_EQ(Urls(history.Recent("50%", 10)), (std::vector<std::string>{"http://d.example/50%"}));

    // The last hour goes; older entries stay.
    history.ClearSince(kNoon - 1h);
    EXPECT_EQ(Urls(history.Recent("", 10)),
              (std::vector<std::string>{"http://b.example/", "http://a.example/"}));
    const int64_t id = history.Recent("banana", 1)[0].id;
    EXPECT_TRUE(history.Remove(id));
    // Already removed, so the second call reports false.
    EXPECT_FALSE(history.Remove(id));
    EXPECT_TRUE(history.RemoveUrl("http://a.example/"));
    EXPECT_EQ(history.Count(), 0);

    history.RecordVisit("http://e.example/", "", kNoon);
    history.Clear();
    EXPECT_EQ(history.Count(), 0);
    // After Clear, completion finds nothing either.
    EXPECT_TRUE(history.Complete("e.example", 5).empty());
}

// Unlike Complete, the text may appear anywhere in the address or the title.
TEST_F(StoreTest, TheAddressBarListFindsTheTextInAddressOrTitleTypedAndFrequentFirst) {
    HistoryStore& history = Open().History();
    for (int i = 0; i < 3; ++i) history.RecordVisit("http://often.example/shop", "商店", kNoon);
    history.RecordVisit("http://new.example/", "Shop news", kNoon + 2h);
    history.RecordVisit("http://old.example/", "shops", kNoon - 2h);
    // Typed two days back and never visited, yet first in every list it matches.
    history.RecordTyped("http://typed.example/shop", kNoon - 48h);
    history.RecordVisit("http://other.example/", "苹果", kNoon + 3h);

    // For "" the order is typed, then often (3 visits), then the single visits newest first: other
    // +3h, new +2h, old −2h.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"shop",
         {"http://typed.example/shop", "http://often.example/shop", "http://new.example/",
          "http://old.example/"}},
        {" SHOP ",
         {"http://typed.example/shop", "http://often.example/shop", "http://new.example/",
          "http://old.example/"}},
        {"商店", {"http://often.example/shop"}},
        {"",
         {"http://typed.example/shop", "http://often.example/shop", "http://other.example/",
          "http://new.example/", "http://old.example/"}},
        {"_", {}},
    };
    // " SHOP " shows the search is trimmed and ignores case.
    for (const auto& [search, expected] : cases) {
        EXPECT_EQ(Urls(history.Frequent(search, 10)), expected) << "search: " << search;
    }
    // The limit caps the list.
    EXPECT_EQ(history.Frequent("", 2).size(), 2u);
}

TEST_F(StoreTest, OpeningKeepsOnlyTheNewestEntries) {
    {
        Database& db = Open();
        Transaction bulk(db.Sql());
        // Rows are written straight into the table, past the store's limits; last_visit is i, so i
        // = 0 is the oldest.
        Statement insert(db.Sql(),
                         "INSERT INTO history(url, url_key, last_visit, visit_count) "
                         "VALUES(?1, '', ?2, 1)");
        // Ten rows more than kMaxHistoryEntries.
        for (int64_t i = 0; i < kMaxHistoryEntries + 10; ++i) {
            insert.Reset();
            insert.Bind(1, "http://site.example/" + std::to_string(i)).Bind(2, i).Run();
        }
        bulk.Commit();
    }
    // Reopening trims the table to the limit.
    HistoryStore& history = Open().History();
    EXPECT_EQ(history.Count(), kMaxHistoryEntries);
    // The ten oldest went.
    EXPECT_FALSE(history.RemoveUrl("http://site.example/0"));
    EXPECT_FALSE(history.RemoveUrl("http://site.example/9"));
    // Row 10 is the oldest one kept.
    EXPECT_TRUE(history.RemoveUrl("http://site.example/10"));
}

TEST_F(StoreTest, TheHistoryViewReadsAPageAtATimeLookingAtABoundedNumberOfEntries) {
    HistoryStore& history = Open().History();
    // Ten entries a minute apart, every third one about shoes; two in the same millisecond.
    for (int i = 0; i < 10; ++i) {
        // Titles alternate so that 0, 3, 6 and 9 match the shoes search; entry 9 gets minute 8,
        // sharing entry 8's time.
        history.RecordVisit("http://p.example/" + std::to_string(i), i % 3 == 0 ? "鞋子" : "书",
                            kNoon + std::chrono::minutes(i == 9 ? 8 : i));
    }
    struct Case {
        std::string search;
        // limit caps the entries a page returns; scanned caps the entries one call looks at.
        size_t limit, scanned;
        // One list per call, the last being the one with no next cursor.
        std::vector<std::vector<std::string>> pages;  // the steps until the end
    };
    // With a limit of 1, the page holding entry 0 still has a cursor, so a last call returns an
    // empty page; with four entries scanned per call, the matches come as 9 and 6, then 3, then 0.
    const std::vector<Case> cases = {
        {"",
         4,
         100,
         {{"http://p.example/9", "http://p.example/8", "http://p.example/7", "http://p.example/6"},
          {"http://p.example/5", "http://p.example/4", "http://p.example/3", "http://p.example/2"},
          {"http://p.example/1", "http://p.example/0"}}},
        // Each step looks at four entries at most: some steps find nothing yet.
        {"鞋子",
         10,
         4,
         {{"http://p.example/9", "http://p.example/6"},
          {"http://p.example/3"},
          {"http://p.example/0"}}},
        {"鞋子",
         1,
         100,
         {{"http://p.example/9"},
          {"http://p.example/6"},
          {"http://p.example/3"},
          {"http://p.example/0"},
          {}}},
        {"nothing", 5, 100, {{}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.search + " limit " + std::to_string(test.limit));
        // Empty on the first call, which starts at the newest entry.
        std::optional<HistoryStore::Cursor> after;
        std::vector<std::vector<std::string>> pages;
        // At most 20 calls, so a cursor that never ends cannot hang the test.
        for (int step = 0; step < 20; ++step) {
            const HistoryStore::Page page =
                history.RecentPage(test.search, after, test.limit, test.scanned);
            pages.push_back(Urls(page.entries));
            // No next cursor means the end was reached.
            if (!page.next) break;
            after = page.next;
        }
        // Pages are compared whole, so where each page breaks is checked as well as the entries in
        // them.
        EXPECT_EQ(pages, test.pages);
    }
}
