// Bookmarks: Ctrl+D's add-or-edit, folders, moving, removing, limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/store/store_fixture.h"

using namespace kelbo::store;
using kelbo::test::StoreTest;

namespace {

// Appended, not "f" + ...: GCC 12 at -O3 warns falsely on a literal plus a temporary.
std::string Numbered(const char* prefix, int n) {
    std::string name = prefix;
    name += std::to_string(n);
    return name;
}

// Keeps the store's order, so comparisons check order as well as content.
std::vector<std::string> Titles(const std::vector<Bookmark>& items) {
    std::vector<std::string> titles;
    for (const Bookmark& item : items) titles.push_back(item.title);
    return titles;
}

}  // namespace

TEST_F(StoreTest, AddOrEditByAddressMakesOneBookmarkPerAddress) {
    BookmarkStore& bookmarks = Open().Bookmarks();
    // Folders take ids from the same numbering as bookmarks and count in Count().
    const int64_t shop = bookmarks.AddFolder(kTopFolder, "购物");
    const int64_t first = bookmarks.AddOrEdit("http://www.jd.com/", "JD");
    // Same address, so the same id comes back; the new title and folder replace the old ones,
    // moving the bookmark out of the top folder.
    EXPECT_EQ(bookmarks.AddOrEdit("http://www.jd.com/", "京东", shop), first);
    bookmarks.AddOrEdit("https://www.taobao.com/", "淘宝", shop);

    const auto jd = bookmarks.FindByUrl("http://www.jd.com/");
    ASSERT_TRUE(jd);
    EXPECT_EQ(jd->title, "京东");
    EXPECT_EQ(jd->folder, shop);
    // Only the folder remains at the top, since the first bookmark moved into it.
    EXPECT_EQ(Titles(bookmarks.Children(kTopFolder)), (std::vector<std::string>{"购物"}));
    EXPECT_EQ(Titles(bookmarks.Children(shop)), (std::vector<std::string>{"京东", "淘宝"}));
    // One folder plus two bookmarks: the second AddOrEdit for the same address added nothing.
    EXPECT_EQ(bookmarks.Count(), 3);

    EXPECT_THROW(bookmarks.AddOrEdit("", "nothing"), StoreError);
    // The prefix plus kMaxUrlBytes bytes is over the limit by the prefix's length.
    EXPECT_THROW(bookmarks.AddOrEdit("http://x/" + std::string(kMaxUrlBytes, 'a'), "long"),
                 StoreError);
    // A bookmark's id is refused where a folder is expected.
    EXPECT_THROW(bookmarks.AddOrEdit("http://x/", "x", jd->id), StoreError);  // not a folder
    // An id the test never created is refused as a folder too.
    EXPECT_THROW(bookmarks.AddOrEdit("http://x/", "x", 9999), StoreError);
}

TEST_F(StoreTest, FoldersRenameMoveAndGoWithTheirContent) {
    BookmarkStore& bookmarks = Open().Bookmarks();
    const int64_t outer = bookmarks.AddFolder(kTopFolder, "外");
    const int64_t inner = bookmarks.AddFolder(outer, "内");
    const int64_t page = bookmarks.AddOrEdit("http://a.example/", "A", inner);
    const int64_t loose = bookmarks.AddOrEdit("http://b.example/", "B");

    EXPECT_TRUE(bookmarks.Rename(inner, "里面"));
    EXPECT_TRUE(bookmarks.SetUrl(page, "http://a2.example/"));
    // A folder has no address, so SetUrl on it reports false.
    EXPECT_FALSE(bookmarks.SetUrl(inner, "http://folder.example/"));
    EXPECT_EQ(bookmarks.Find(page)->url, "http://a2.example/");

    // Not into itself nor below itself.
    EXPECT_THROW(bookmarks.Move(outer, outer), StoreError);
    // inner lies below outer, so this would make a loop.
    EXPECT_THROW(bookmarks.Move(outer, inner), StoreError);
    // A moved item goes to the end of its new folder, after "A".
    bookmarks.Move(loose, inner);
    EXPECT_EQ(Titles(bookmarks.Children(inner)), (std::vector<std::string>{"A", "B"}));
    // Moving a folder to the top puts it after outer, which was already there.
    bookmarks.Move(inner, kTopFolder);
    EXPECT_EQ(Titles(bookmarks.Children(kTopFolder)), (std::vector<std::string>{"外", "里面"}));

    // Removing a folder takes everything below it, including the page moved in; only outer is
    // left.
    EXPECT_TRUE(bookmarks.Remove(inner));
    EXPECT_FALSE(bookmarks.Find(page));
    EXPECT_FALSE(bookmarks.Find(loose));
    EXPECT_EQ(bookmarks.Count(), 1);
}

TEST_F(StoreTest, FoldersNestOnlySoDeep) {
    BookmarkStore& bookmarks = Open().Bookmarks();
    int64_t folder = kTopFolder;
    // kMaxFolderDepth folders, the top one counting as depth 1, so the next would be one too many.
    for (int depth = 1; depth <= kMaxFolderDepth; ++depth) {
        folder = bookmarks.AddFolder(folder, Numbered("f", depth));
    }
    EXPECT_THROW(bookmarks.AddFolder(folder, "too deep"), StoreError);
}

TEST_F(StoreTest, ATreeIsAddedInOneFolderWithinTheLimits) {
    BookmarkStore& bookmarks = Open().Bookmarks();
    // A chain of folders deeper than allowed, each with a page.
    BookmarkNode chain{true, "d1", {}, {}};
    // The pointer goes into the newest folder's own children vector, which later pushes never
    // touch, so it stays valid while the chain grows.
    BookmarkNode* at = &chain;
    // Five levels more than allowed, each folder holding a page and then the next folder.
    for (int depth = 2; depth <= kMaxFolderDepth + 5; ++depth) {
        at->children.push_back({false, "page", "http://deep.example/", {}});
        at->children.push_back({true, Numbered("d", depth), {}, {}});
        at = &at->children.back();
    }
    const std::vector<BookmarkNode> nodes = {
        {false, "Kelbo", "http://www.kelbo.com/", {}},
        {false, "no address", "", {}},
        chain,
    };
    // The whole list goes into one new folder; the test expects the page with no address to be
    // left out.
    const auto added = bookmarks.AddTree("导入", nodes);
    const auto top = bookmarks.Children(added.folder);
    EXPECT_EQ(Titles(top), (std::vector<std::string>{"Kelbo", "d1"}));
    // The new folder is depth 1 and "d1" depth 2, so the deepest folder kept is
    // d(kMaxFolderDepth - 1); the first folder too deep is left out with all below it.
    EXPECT_EQ(added.leftOut, 2);
    // top[1] is d1; in each folder the page comes first and the next folder second.
    int64_t folder = top[1].id;
    int depth = 2;
    while (true) {
        const auto items = bookmarks.Children(folder);
        // The deepest folder kept holds only its page, so fewer than two items ends the walk.
        if (items.size() < 2) break;
        folder = items[1].id;
        ++depth;
    }
    EXPECT_EQ(depth, kMaxFolderDepth);
}

TEST_F(StoreTest, ALargeTreeGoesInABatchAtATimeOrNotAtAll) {
    BookmarkStore& bookmarks = Open().Bookmarks();
    // Three folders of 100 pages each, 303 items in all below the new folder.
    std::vector<BookmarkNode> nodes(3, BookmarkNode{true, "f", {}, {}});
    for (BookmarkNode& folder : nodes) {
        for (int i = 0; i < 100; ++i) {
            folder.children.push_back({false, Numbered("p", i), "http://p.example/", {}});
        }
    }
    // A deadline already passed still moves each step on by a few rows.
    BookmarkTreeAdder adder(bookmarks, "导入", nodes);
    // Counts the call that finally reports done.
    int steps = 1;
    while (!adder.Step(std::chrono::steady_clock::time_point::min())) ++steps;
    // More than ten calls shows the work was cut into batches instead of done at once.
    EXPECT_GT(steps, 10);
    EXPECT_EQ(adder.Result().leftOut, 0);
    // The import folder, its 3 folders and 300 pages.
    EXPECT_EQ(bookmarks.Count(), 1 + 3 + 300);
    const auto folders = bookmarks.Children(adder.Result().folder);
    ASSERT_EQ(folders.size(), 3u);
    // The last page of the last folder comes out last, so batches keep the order.
    EXPECT_EQ(Titles(bookmarks.Children(folders[2].id)).back(), "p99");

    BookmarkTreeAdder abandoned(bookmarks, "又一次", nodes);
    abandoned.Step(std::chrono::steady_clock::time_point::min());
    // Abandoned after one batch: the count below shows none of its rows, not even its folder,
    // remain.
    abandoned.Abandon();
    EXPECT_TRUE(abandoned.Done());
    EXPECT_EQ(bookmarks.Count(), 1 + 3 + 300);
}

TEST_F(StoreTest, AFolderIsReadAPageAtATimeInItsOrder) {
    BookmarkStore& bookmarks = Open().Bookmarks();
    const int64_t folder = bookmarks.AddFolder(kTopFolder, "多");
    for (int i = 0; i < 7; ++i) {
        bookmarks.AddOrEdit(Numbered("http://p.example/", i), Numbered("p", i), folder);
    }
    // A move puts the first at the end: the pages follow the order, not the ids.
    bookmarks.Move(bookmarks.Children(folder).front().id, folder);
    std::vector<std::string> paged;
    // nullptr starts at the front; later calls continue after the last item already seen.
    std::vector<Bookmark> page = bookmarks.ChildrenAfter(folder, nullptr, 3);
    while (!page.empty()) {
        EXPECT_LE(page.size(), 3u);
        for (const Bookmark& item : page) paged.push_back(item.title);
        const Bookmark last = page.back();
        // With 7 items and pages of 3 the reads give 3, 3, 1 and then an empty page, which ends
        // the loop.
        page = bookmarks.ChildrenAfter(folder, &last, 3);
    }
    EXPECT_EQ(paged, Titles(bookmarks.Children(folder)));
    EXPECT_EQ(paged.back(), "p0");
    // Paging the top folder finds the folder and nothing else.
    EXPECT_EQ(Titles(bookmarks.ChildrenAfter(kTopFolder, nullptr, 10)),
              (std::vector<std::string>{"多"}));
}
