// Importing the other browsers' bookmarks from small real files.
#include "browser/store/import.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "browser/store/sqlite.h"
#include "tests/store/store_fixture.h"

namespace fs = std::filesystem;
using namespace kelbo::store;
using kelbo::test::StoreTest;

namespace {

// The folder of fixture files comes from a compile-time macro.
const fs::path kFixtures = KELBO_STORE_FIXTURES;

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string.
std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// "folder[child, child]" / "title=url": the tree in one line, easy to compare.
std::string Outline(const std::vector<BookmarkNode>& nodes) {
    std::string out;
    for (const BookmarkNode& node : nodes) {
        if (!out.empty()) out += ", ";
        out += node.isFolder ? node.title + "[" + Outline(node.children) + "]"
                             : node.title + "=" + node.url;
    }
    return out;
}

// Same format as Outline, but read back from the store by walking Children() of each folder's id.
// This lets the imported tree and the stored tree be compared as strings.
std::string StoredOutline(BookmarkStore& bookmarks, int64_t folder) {
    std::string out;
    for (const Bookmark& item : bookmarks.Children(folder)) {
        if (!out.empty()) out += ", ";
        out += item.isFolder ? item.title + "[" + StoredOutline(bookmarks, item.id) + "]"
                             : item.title + "=" + item.url;
    }
    return out;
}

}  // namespace

TEST_F(StoreTest, ChromiumBookmarksAreImportedIntoAFolderOfTheirOwn) {
    const ImportedBookmarks imported = ReadChromiumBookmarksFile(kFixtures / "Bookmarks");
    const std::string expected =
        "书签栏[淘宝网 - 淘！我喜欢=https://www.taobao.com/, "
        "购物[京东 & \"JD\"=http://www.jd.com/]], 其他书签[Kelbo 😀=http://www.kelbo.com/]";
    EXPECT_EQ(Outline(imported.nodes), expected);
    EXPECT_EQ(imported.leftOut, 1);  // the bookmarklet

    BookmarkStore& bookmarks = Open().Bookmarks();
    const auto added = bookmarks.AddTree("从 Chromium 导入", imported.nodes);
    EXPECT_EQ(added.leftOut, 0);
    EXPECT_EQ(StoredOutline(bookmarks, kTopFolder), "从 Chromium 导入[" + expected + "]");
}

TEST_F(StoreTest, ChromiumFilesThatAreNotBookmarksAreClearErrors) {
    // An array root, "roots" that is not an object, cut-off JSON and plain text must each raise
    // StoreError, not yield an empty import.
    for (const std::string& text : {std::string("[]"), std::string("{\"roots\": 3}"),
                                    std::string("{\"roots\": {"), std::string("not json")}) {
        EXPECT_THROW(ReadChromiumBookmarks(text), StoreError) << text;
    }
    // Odd nodes are skipped, not fatal.
    const auto odd = ReadChromiumBookmarks(
        "{\"roots\":{\"other\":{\"children\":[{\"type\":\"url\"},{\"type\":7},"
        "{\"type\":\"folder\",\"children\":5},{\"type\":\"url\",\"url\":\"http://a/\"}]}}}");
    EXPECT_EQ(Outline(odd.nodes), "其他书签[[], =http://a/]");
    EXPECT_EQ(odd.leftOut, 2);

    fs::path big = folder_ / "Bookmarks";
    // One byte over kMaxChromiumBookmarksBytes makes the file reader refuse it.
    std::ofstream(big) << std::string(kMaxChromiumBookmarksBytes + 1, ' ');
    EXPECT_THROW(ReadChromiumBookmarksFile(big), StoreError);
    EXPECT_THROW(ReadChromiumBookmarksFile(folder_ / "missing"), StoreError);
}

TEST_F(StoreTest, FirefoxBookmarksAreReadFromACopyWithoutTouchingTheProfile) {
    const fs::path profile = folder_ / "profile";
    fs::create_directories(profile);
    const fs::path places = profile / "places.sqlite";
    {
        Connection db(places, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        db.Exec(ReadText(kFixtures / "places.sql"));
        // Firefox keeps recent changes in its write-ahead log: those count too.
        db.Exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;");
        db.Exec(
            "INSERT INTO moz_places(id, url, title) VALUES(6, 'https://www.vip.com/', 'VIP');"
            "INSERT INTO moz_bookmarks(id, type, fk, parent, position, title, guid) "
            "VALUES(19, 1, 6, 5, 1, '唯品会', 'b19');");
        // The copies are made while the connection is still open, because closing the last SQLite
        // connection checkpoints the log into the main file and removes it.
        fs::copy_file(places, folder_ / "main-copy");
        fs::path wal = places;
        wal += "-wal";
        fs::copy_file(wal, folder_ / "wal-copy");
    }
    // As Firefox leaves it while running: the database and its log, nothing checkpointed.
    fs::remove(places);
    fs::copy_file(folder_ / "main-copy", places);
    fs::copy_file(folder_ / "wal-copy", fs::path(places.string() + "-wal"));
    const std::string before = ReadText(places);

    const fs::path work = folder_ / "data";
    fs::create_directories(work);
    // `work` is where the reader keeps its copy while reading.
    const ImportedBookmarks imported = ReadFirefoxBookmarks(places, work);
    // 唯品会 is only in the log, so seeing it proves the log was read along with the main file.
    EXPECT_EQ(Outline(imported.nodes),
              "书签工具栏[淘宝网=https://www.taobao.com/, "
              "购物[京东=http://www.jd.com/, 天猫=https://www.tmall.com/]], "
              "其他书签[Kelbo=http://www.kelbo.com/, 唯品会=https://www.vip.com/]");
    EXPECT_EQ(imported.leftOut, 1);  // the smart query; separators and tags are no loss
    EXPECT_EQ(ReadText(places), before);
    EXPECT_TRUE(fs::is_empty(work));  // the copy is gone
}

TEST_F(StoreTest, FirefoxFilesThatAreNotPlacesAreClearErrors) {
    const fs::path work = folder_ / "data";
    fs::create_directories(work);
    const fs::path text = folder_ / "places.sqlite";
    // A text file under the expected name is not a database.
    std::ofstream(text) << "not a database";
    EXPECT_THROW(ReadFirefoxBookmarks(text, work), StoreError);
    EXPECT_THROW(ReadFirefoxBookmarks(folder_ / "missing.sqlite", work), StoreError);
    {
        // A real SQLite database, but without Firefox's tables.
        Connection other(folder_ / "other.sqlite", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        other.Exec("CREATE TABLE t(x)");
    }
    try {
        ReadFirefoxBookmarks(folder_ / "other.sqlite", work);
        // Reached only if the read did not throw.
        ADD_FAILURE() << "read another program's database";
    } catch (const StoreError& error) {
        EXPECT_NE(std::string(error.what()).find("not a Firefox bookmarks database"),
                  std::string::npos)
            << error.what();
    }
    // Failed reads leave no copy behind either.
    EXPECT_TRUE(fs::is_empty(work));
}
