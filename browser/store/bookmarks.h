#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelbo::store {

class Connection;

// Folder id 0 is the top level (the bookmarks menu itself).
inline constexpr int64_t kTopFolder = 0;

struct Bookmark {
    int64_t id = 0;
    int64_t folder = kTopFolder;  // the folder it is in
    bool isFolder = false;
    std::string title;
    std::string url;  // empty for a folder
    int64_t position = 0;
    std::chrono::system_clock::time_point added;
};

// A tree to add in one go (an import).
struct BookmarkNode {
    bool isFolder = false;
    std::string title;
    std::string url;
    std::vector<BookmarkNode> children;
};

class BookmarkStore {
  public:
    explicit BookmarkStore(Connection& db) : db_(db) {}

    // Ctrl+D: the bookmark of `url` gets `title` (moved into `folder` when
    // given), or a new one is made at the end of `folder` (top level when not
    // given). Returns its id. Throws StoreError for an empty or overlong
    // address, a missing folder or a full store.
    int64_t AddOrEdit(std::string_view url, std::string_view title,
                      std::optional<int64_t> folder = std::nullopt);
    std::optional<Bookmark> FindByUrl(std::string_view url) const;
    std::optional<Bookmark> Find(int64_t id) const;

    // A new folder at the end of `parent`. Throws StoreError when too deep or missing.
    int64_t AddFolder(int64_t parent, std::string_view title);
    bool Rename(int64_t id, std::string_view title);
    bool SetUrl(int64_t id, std::string_view url);
    // To the end of `folder`; a folder cannot go into itself or below itself.
    void Move(int64_t id, int64_t folder);
    // A folder goes with everything in it.
    bool Remove(int64_t id);

    // The items of a folder in their order.
    std::vector<Bookmark> Children(int64_t folder) const;
    // Up to `limit` of them that come after `after` (from the first when null):
    // a page of a folder too large to read whole for a view.
    std::vector<Bookmark> ChildrenAfter(int64_t folder, const Bookmark* after, int64_t limit) const;
    int64_t Count() const;

    // Adds the tree as a new folder `title` at the end of the top level, in one
    // transaction; nodes beyond the depth or count limits and bookmarks without
    // a usable address are left out. Returns the new folder's id and how many
    // nodes were left out (a folder left out counts once, with what is in it).
    struct Added {
        int64_t folder = 0;
        int64_t leftOut = 0;
    };
    Added AddTree(std::string_view title, const std::vector<BookmarkNode>& nodes);

  private:
    friend class BookmarkTreeAdder;
    int64_t Depth(int64_t folder) const;
    void RequireFolder(int64_t folder) const;
    void RequireRoom() const;
    int64_t Insert(int64_t folder, bool isFolder, std::string_view title, std::string_view url);

    Connection& db_;
};

// AddTree a batch at a time, each batch its own transaction, so that a large
// import never holds its thread (nor the database) long. Until Done() the new
// folder holds part of the tree; Abandon() takes it out again.
class BookmarkTreeAdder {
  public:
    // Makes the folder at once; throws StoreError when the store is full.
    BookmarkTreeAdder(BookmarkStore& store, std::string_view title,
                      std::vector<BookmarkNode> nodes);

    // Adds nodes until the tree is in or `until` has passed; true when done.
    bool Step(std::chrono::steady_clock::time_point until);
    bool Done() const { return stack_.empty(); }
    const BookmarkStore::Added& Result() const { return added_; }
    void Abandon();

  private:
    struct Pending {
        const BookmarkNode* node;
        int64_t folder;
        int depth;
    };

    BookmarkStore& store_;
    std::vector<BookmarkNode> nodes_;
    // Depth-first with an explicit stack: the tree's depth is outside input.
    std::vector<Pending> stack_;
    int64_t room_ = 0;
    BookmarkStore::Added added_;
};

}  // namespace kelbo::store
