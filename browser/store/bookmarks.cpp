/*
 * Keeps bookmarks and folders in one SQLite table where each row names its folder; the top level
 * is a NULL parent that reads back as kTopFolder. Each insert or move places the row after the
 * folder's last position, so position gives each folder's order. The checks for address, folder,
 * room and depth run before the write and throw StoreError. BookmarkTreeAdder uses the private
 * Insert to add an imported tree depth-first, one transaction per batch, counting down the room
 * left.
 */
#include "browser/store/bookmarks.h"

#include <limits>

#include "browser/store/database.h"
#include "browser/store/limits.h"
#include "browser/store/sqlite.h"

namespace kelbo::store {

namespace {

// NULL parent and NULL url come back as 0 and an empty string, which Read takes as kTopFolder and
// an empty address.
constexpr const char* kColumns =
    "id, coalesce(parent, 0), is_folder, title, coalesce(url, ''), "
    "position, added";

Bookmark Read(const Statement& row) {
    return {row.Int(0),  row.Int(1), row.Int(2) != 0,           row.Text(3),
            row.Text(4), row.Int(5), FromStoredTime(row.Int(6))};
}

// The top level is kept as NULL so the foreign key holds for it too.
void BindFolder(Statement& statement, int index, int64_t folder) {
    if (folder == kTopFolder) {
        statement.BindNull(index);
    } else {
        statement.Bind(index, folder);
    }
}

void RequireUrl(std::string_view url) {
    if (url.empty()) throw StoreError("a bookmark needs an address");
    if (url.size() > kMaxUrlBytes) throw StoreError("the address is too long for a bookmark");
}

}  // namespace

std::optional<Bookmark> BookmarkStore::Find(int64_t id) const {
    Statement query(db_, std::string("SELECT ") + kColumns + " FROM bookmarks WHERE id = ?1");
    query.Bind(1, id);
    if (!query.Step()) return std::nullopt;
    return Read(query);
}

std::optional<Bookmark> BookmarkStore::FindByUrl(std::string_view url) const {
    // When several bookmarks share an address, the oldest (lowest id) is found and edited.
    Statement query(db_,
                    std::string("SELECT ") + kColumns +
                        " FROM bookmarks WHERE url = ?1 AND is_folder = 0 ORDER BY id LIMIT 1");
    query.Bind(1, url);
    if (!query.Step()) return std::nullopt;
    return Read(query);
}

void BookmarkStore::RequireFolder(int64_t folder) const {
    if (folder == kTopFolder) return;
    const auto found = Find(folder);
    if (!found || !found->isFolder) throw StoreError("no such bookmark folder");
}

void BookmarkStore::RequireRoom() const {
    if (Count() >= kMaxBookmarks) throw StoreError("too many bookmarks");
}

// Walks up from `folder` one parent per row, counting; the highest count is the depth, and the
// walk stops after 1000 rows.
int64_t BookmarkStore::Depth(int64_t folder) const {
    // Folders under the top level: 1 for one at the top, 0 for the top itself.
    Statement query(db_,
                    "WITH RECURSIVE up(id, parent, n) AS (SELECT id, parent, 1 FROM bookmarks "
                    "WHERE id = ?1 UNION ALL SELECT b.id, b.parent, up.n + 1 FROM bookmarks b "
                    "JOIN up ON b.id = up.parent WHERE up.n < 1000) SELECT max(n) FROM up");
    query.Bind(1, folder);
    return query.Step() ? query.Int(0) : 0;
}

int64_t BookmarkStore::Insert(int64_t folder, bool isFolder, std::string_view title,
                              std::string_view url) {
    // The subquery takes one past the folder's highest position: 0 in an empty folder, 3 after
    // positions 0, 1 and 2. `IS` rather than `=` lets the top level's NULL match.
    Statement insert(db_,
                     "INSERT INTO bookmarks(parent, is_folder, title, url, position, added) "
                     "VALUES(?1, ?2, ?3, ?4, (SELECT coalesce(max(position), -1) + 1 FROM "
                     "bookmarks WHERE parent IS ?1), ?5)");
    BindFolder(insert, 1, folder);
    insert.Bind(2, int64_t{isFolder}).Bind(3, CutUtf8(title, kMaxTitleBytes));
    if (isFolder) {
        insert.BindNull(4);
    } else {
        insert.Bind(4, url);
    }
    insert.Bind(5, ToStoredTime(std::chrono::system_clock::now())).Run();
    return db_.LastInsertId();
}

int64_t BookmarkStore::AddOrEdit(std::string_view url, std::string_view title,
                                 std::optional<int64_t> folder) {
    // The address and folder are checked before the lookup, so a bad call changes nothing even for
    // an existing bookmark.
    RequireUrl(url);
    if (folder) RequireFolder(*folder);
    if (const auto existing = FindByUrl(url)) {
        Rename(existing->id, title);
        // An existing bookmark moves only when a folder was given and differs from its own.
        if (folder && *folder != existing->folder) Move(existing->id, *folder);
        return existing->id;
    }
    // Room is checked only here, since editing adds no row.
    RequireRoom();
    return Insert(folder.value_or(kTopFolder), false, title, url);
}

int64_t BookmarkStore::AddFolder(int64_t parent, std::string_view title) {
    RequireFolder(parent);
    // Depth(parent) + 1 is the new folder's depth, so it ends up at most kMaxFolderDepth, the same
    // bound the tree adder uses.
    if (Depth(parent) >= kMaxFolderDepth) throw StoreError("the folders are nested too deep");
    RequireRoom();
    return Insert(parent, true, title, {});
}

bool BookmarkStore::Rename(int64_t id, std::string_view title) {
    Statement update(db_, "UPDATE bookmarks SET title = ?2 WHERE id = ?1");
    update.Bind(1, id).Bind(2, CutUtf8(title, kMaxTitleBytes)).Run();
    return db_.Changes() > 0;
}

bool BookmarkStore::SetUrl(int64_t id, std::string_view url) {
    RequireUrl(url);
    Statement update(db_, "UPDATE bookmarks SET url = ?2 WHERE id = ?1 AND is_folder = 0");
    update.Bind(1, id).Bind(2, url).Run();
    // False for an unknown id, and also for a folder, which the is_folder condition skips.
    return db_.Changes() > 0;
}

void BookmarkStore::Move(int64_t id, int64_t folder) {
    const auto item = Find(id);
    if (!item) throw StoreError("no such bookmark");
    RequireFolder(folder);
    if (item->isFolder) {
        // Not into itself or anything below it.
        for (int64_t at = folder; at != kTopFolder;) {
            // Example: moving folder 3 into folder 5, which sits in 3, walks from 5 up to 3 and
            // stops here.
            if (at == id) throw StoreError("a folder cannot go into itself");
            const auto above = Find(at);
            at = above ? above->folder : kTopFolder;
        }
    }
    // The item goes after the destination's last item; the old folder keeps a gap in its
    // positions, which ordering by position tolerates.
    Statement update(db_,
                     "UPDATE bookmarks SET parent = ?2, position = (SELECT coalesce(max(position), "
                     "-1) + 1 FROM bookmarks WHERE parent IS ?2) WHERE id = ?1");
    update.Bind(1, id);
    BindFolder(update, 2, folder);
    update.Run();
}

bool BookmarkStore::Remove(int64_t id) {
    // With foreign keys on, deleting a folder cascades to everything under it.
    Statement remove(db_, "DELETE FROM bookmarks WHERE id = ?1");
    remove.Bind(1, id).Run();
    return db_.Changes() > 0;
}

std::vector<Bookmark> BookmarkStore::Children(int64_t folder) const {
    Statement query(db_, std::string("SELECT ") + kColumns +
                             " FROM bookmarks WHERE parent IS ?1 ORDER BY position, id");
    BindFolder(query, 1, folder);
    std::vector<Bookmark> items;
    while (query.Step()) items.push_back(Read(query));
    return items;
}

std::vector<Bookmark> BookmarkStore::ChildrenAfter(int64_t folder, const Bookmark* after,
                                                   int64_t limit) const {
    // Keyed on the order itself, so a late page costs what the first one does.
    Statement query(db_, std::string("SELECT ") + kColumns +
                             " FROM bookmarks WHERE parent IS ?1 AND (position, id) > (?2, ?3)"
                             " ORDER BY position, id LIMIT ?4");
    BindFolder(query, 1, folder);
    // With no `after`, the smallest int64 pair sorts before every row, so the page starts at the
    // first item; id breaks ties so no row is skipped or repeated.
    query.Bind(2, after != nullptr ? after->position : std::numeric_limits<int64_t>::min())
        .Bind(3, after != nullptr ? after->id : std::numeric_limits<int64_t>::min())
        .Bind(4, limit);
    std::vector<Bookmark> items;
    while (query.Step()) items.push_back(Read(query));
    return items;
}

// Folders count too, so both use up kMaxBookmarks.
int64_t BookmarkStore::Count() const {
    Statement count(db_, "SELECT count(*) FROM bookmarks");
    return count.Step() ? count.Int(0) : 0;
}

BookmarkStore::Added BookmarkStore::AddTree(std::string_view title,
                                            const std::vector<BookmarkNode>& nodes) {
    BookmarkTreeAdder adder(*this, title, nodes);
    try {
        // With the latest time point as deadline the clock never ends a batch, so one Step adds
        // the whole tree.
        while (!adder.Step(std::chrono::steady_clock::time_point::max())) {
        }
    } catch (const StoreError&) {
        // A failed import takes out the folder and whatever batches were already committed.
        adder.Abandon();
        throw;
    }
    return adder.Result();
}

BookmarkTreeAdder::BookmarkTreeAdder(BookmarkStore& store, std::string_view title,
                                     std::vector<BookmarkNode> nodes)
    : store_(store), nodes_(std::move(nodes)) {
    // The room check and the folder's insert share a transaction; room_ is read after the insert,
    // so the folder itself is counted.
    Transaction transaction(store_.db_);
    store_.RequireRoom();
    added_.folder = store_.Insert(kTopFolder, true, title, {});
    room_ = kMaxBookmarks - store_.Count();
    transaction.Commit();
    // Roots are pushed in reverse so the first comes off first and siblings keep their order. The
    // pointers point into nodes_, which is not changed afterwards. Depth 2, as the new folder is
    // depth 1.
    for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it)
        stack_.push_back({&*it, added_.folder, 2});
}

bool BookmarkTreeAdder::Step(std::chrono::steady_clock::time_point until) {
    // The clock is read every few rows: one row takes some microseconds.
    constexpr int kRowsBetweenClocks = 16;
    Transaction transaction(store_.db_);
    for (int rows = 0; !stack_.empty(); ++rows) {
        // The clock is read before the 16th, 32nd, ... row, so a batch adds at least 15 rows even
        // after `until`.
        if (rows % kRowsBetweenClocks == kRowsBetweenClocks - 1 &&
            std::chrono::steady_clock::now() >= until) {
            break;
        }
        const Pending item = stack_.back();
        stack_.pop_back();
        const BookmarkNode& node = *item.node;
        // Once room_ reaches 0, every node popped after is left out; a folder left out never
        // pushes its children, so it counts once.
        const bool fits =
            room_ > 0 && (node.isFolder ? item.depth <= kMaxFolderDepth
                                        : !node.url.empty() && node.url.size() <= kMaxUrlBytes);
        if (!fits) {
            ++added_.leftOut;
            continue;
        }
        --room_;
        const int64_t id = store_.Insert(item.folder, node.isFolder, node.title, node.url);
        if (!node.isFolder) continue;
        for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) {
            stack_.push_back({&*it, id, item.depth + 1});
        }
    }
    // Nodes still on the stack carry their parent's id, so the next Step continues under the right
    // folders.
    transaction.Commit();
    return stack_.empty();
}

void BookmarkTreeAdder::Abandon() {
    // An empty stack makes Done() true, so no later Step adds under the removed folder.
    stack_.clear();
    store_.Remove(added_.folder);
}

}  // namespace kelbo::store
