// The history view's and the bookmarks' decisions, on a real database.
#include <gtest/gtest.h>

#include <fstream>

#include "browser/shell/bookmarks/logic/bookmark_rules.h"
#include "browser/shell/history/logic/history_rules.h"
#include "tests/store/store_fixture.h"

namespace fs = std::filesystem;
using namespace kelbo::shell;
using kelbo::store::Bookmark;
using kelbo::store::BookmarkStore;
using kelbo::store::kTopFolder;
using kelbo::test::StoreTest;

TEST(ClearedFrom, TheLastHourTheLastDayOrEverything) {
    using namespace std::chrono_literals;
    // A fixed instant keeps the subtraction exact. Everything has no lower bound, so ClearedFrom
    // returns nullopt.
    const auto now = std::chrono::system_clock::time_point(1'765'000'000'000ms);
    EXPECT_EQ(ClearedFrom(ClearRange::LastHour, now), now - 1h);
    EXPECT_EQ(ClearedFrom(ClearRange::LastDay, now), now - 24h);
    EXPECT_EQ(ClearedFrom(ClearRange::Everything, now), std::nullopt);
}

TEST_F(StoreTest, FolderChoicesWalkTheTreeDepthFirstInOrder) {
    BookmarkStore& bookmarks = Open().Bookmarks();
    const int64_t shops = bookmarks.AddFolder(kTopFolder, "购物");
    bookmarks.AddOrEdit("http://www.kelbo.com/", "Kelbo");  // not a folder: not offered
    const int64_t news = bookmarks.AddFolder(kTopFolder, "新闻");
    const int64_t books = bookmarks.AddFolder(shops, "图书");
    const int64_t old = bookmarks.AddFolder(books, "旧书");
    const int64_t clothes = bookmarks.AddFolder(shops, "服装");
    EXPECT_EQ(FolderChoices(bookmarks), (std::vector<FolderChoice>{{kTopFolder, 0, "收藏夹"},
                                                                   {shops, 1, "购物"},
                                                                   {books, 2, "图书"},
                                                                   {old, 3, "旧书"},
                                                                   {clothes, 2, "服装"},
                                                                   {news, 1, "新闻"}}));
}

TEST(BookmarkMenuCaption, TitleOrAddressCutShortWithoutMnemonics) {
    std::string long40;
    for (int i = 0; i < 40; ++i) long40 += "淘";  // three bytes each
    struct Case {
        std::string title, url, caption;
    };
    // An ampersand is doubled so that the menu does not treat it as a mnemonic. An empty title
    // falls back to the address. Forty three-byte characters are cut to 30 (90 bytes) plus an
    // ellipsis, never inside a character.
    const Case cases[] = {
        {"京东 & JD", "http://www.jd.com/", "京东 && JD"},
        {"", "http://www.jd.com/", "http://www.jd.com/"},
        {long40, "http://x/", long40.substr(0, 30 * 3) + "…"},
    };
    for (const Case& c : cases) {
        Bookmark item;
        item.title = c.title;
        item.url = c.url;
        EXPECT_EQ(BookmarkMenuCaption(item), c.caption) << c.title;
    }
}

// Profiles count only when their expected file exists as a regular file. Here c.empty (no file),
// Bookmarks.bak (a different name) and the google-chrome Default profile (Bookmarks is a folder)
// are all left out.
TEST_F(StoreTest, ImportSourcesAreTheProfilesThatHoldABookmarksFile) {
    const fs::path home = folder_ / "home";
    const auto touch = [&](const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    };
    touch(home / ".mozilla/firefox/b.default-release/places.sqlite");
    touch(home / ".mozilla/firefox/a.other/places.sqlite");
    fs::create_directories(home / ".mozilla/firefox/c.empty");  // no places.sqlite
    touch(home / ".config/chromium/Default/Bookmarks");
    fs::create_directories(home / ".config/chromium/Default/Bookmarks.bak/x");
    touch(home / ".config/google-chrome/Profile 1/Bookmarks");
    fs::create_directories(home /
                           ".config/google-chrome/Default/Bookmarks");  // a folder, not a file

    using Kind = ImportSource::Kind;
    // Kind::Firefox profiles come first, sorted by folder name: a.other precedes b.default-release
    // although it was created second. The chromium and google-chrome folders follow. Both give
    // Kind::Chromium, but with different labels.
    EXPECT_EQ(
        FindImportSources(home),
        (std::vector<ImportSource>{
            {Kind::Firefox, "Firefox (a.other)", home / ".mozilla/firefox/a.other/places.sqlite"},
            {Kind::Firefox, "Firefox (b.default-release)",
             home / ".mozilla/firefox/b.default-release/places.sqlite"},
            {Kind::Chromium, "Chromium (Default)", home / ".config/chromium/Default/Bookmarks"},
            {Kind::Chromium, "Chrome (Profile 1)",
             home / ".config/google-chrome/Profile 1/Bookmarks"}}));
    // A home that does not exist and an empty path both give an empty list instead of an error.
    EXPECT_TRUE(FindImportSources(folder_ / "nobody").empty());
    EXPECT_TRUE(FindImportSources({}).empty());

    // The file name decides the kind, matched case-insensitively for places.sqlite.
    EXPECT_EQ(ImportSourceForFile("/x/Places.SQLite").kind, Kind::Firefox);
    EXPECT_EQ(ImportSourceForFile("/x/Bookmarks").kind, Kind::Chromium);
    EXPECT_EQ(ImportFolderTitle(ImportSourceForFile("/x/places.sqlite")), "从 Firefox 导入");
}
