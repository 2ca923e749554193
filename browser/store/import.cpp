/*
 * Turns other browsers' bookmarks into BookmarkNode trees under local names for their root
 * folders. A Chromium file is read whole within a size bound, parsed as JSON and walked
 * recursively. A Firefox places database is first copied into a PrivateFolder, with its -wal file
 * when present, and read read-only from there; its rows are grouped by parent and walked
 * depth-first with an explicit stack. Both paths keep only addresses IsImportableUrl accepts, cut
 * titles to kMaxTitleBytes, count each dropped entry in leftOut and drop empty root folders.
 */
#include "browser/store/import.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <system_error>

#include "browser/store/json.h"
#include "browser/store/limits.h"
#include "browser/store/sqlite.h"
#include "common/text.h"

namespace kelbo::store {

namespace fs = std::filesystem;

namespace {

// The other browsers' root folders, in the names users know in Chinese.
constexpr std::pair<const char*, const char*> kChromiumRoots[] = {
    {"bookmark_bar", "书签栏"}, {"other", "其他书签"}, {"synced", "移动设备书签"}};
// Firefox marks its roots with these guids, which are matched against moz_bookmarks.guid.
constexpr std::pair<const char*, const char*> kFirefoxRoots[] = {{"toolbar_____", "书签工具栏"},
                                                                 {"menu________", "书签菜单"},
                                                                 {"unfiled_____", "其他书签"},
                                                                 {"mobile______", "移动设备书签"}};

std::string TextOf(const JsonValue* value) {
    // A missing member, or one that is not a string, gives an empty text.
    const std::string* text = value != nullptr ? value->String() : nullptr;
    return text != nullptr ? *text : std::string();
}

// The JSON depth is bounded by the parser, so this recursion is too.
void ChromiumChildren(const JsonValue& folder, std::vector<BookmarkNode>& out, int64_t& leftOut) {
    const JsonValue* children = folder.Member("children");
    if (children == nullptr || children->Items() == nullptr) return;
    for (const JsonValue& child : *children->Items()) {
        const std::string type = TextOf(child.Member("type"));
        BookmarkNode node;
        node.title = CutUtf8(TextOf(child.Member("name")), kMaxTitleBytes);
        // Folders are kept even when empty. Anything that is neither a folder nor an importable
        // url, including unknown types, is counted and skipped.
        if (type == "folder") {
            node.isFolder = true;
            ChromiumChildren(child, node.children, leftOut);
        } else if (type == "url" && IsImportableUrl(TextOf(child.Member("url")))) {
            node.url = TextOf(child.Member("url"));
        } else {
            ++leftOut;
            continue;
        }
        out.push_back(std::move(node));
    }
}

std::string ReadBounded(const fs::path& file, uintmax_t limit) {
    std::error_code error;
    // The size comes from the filesystem before reading, and the read must fill exactly that many
    // bytes or StoreError is thrown.
    if (!fs::is_regular_file(file, error)) throw StoreError(file.string() + " is not a file");
    const uintmax_t size = fs::file_size(file, error);
    if (error || size > limit) throw StoreError(file.string() + " is too large to import");
    std::ifstream in(file, std::ios::binary);
    std::string content(static_cast<size_t>(size), '\0');
    if (!in.read(content.data(), static_cast<std::streamsize>(size))) {
        throw StoreError("cannot read " + file.string());
    }
    return content;
}

// A folder of our own for the copy, removed with everything in it.
class PrivateFolder {
  public:
    explicit PrivateFolder(const fs::path& parent) {
        // mkdtemp replaces the XXXXXX in place and creates the folder with owner-only access,
        // failing rather than reusing an existing name.
        std::string pattern = (parent / "import-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw StoreError("cannot make a folder for the import in " + parent.string());
        }
        path_ = pattern;
    }
    ~PrivateFolder() {
        // Errors are ignored so the destructor never throws, including while an import error
        // unwinds.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const fs::path& Path() const { return path_; }

  private:
    fs::path path_;
};

void CopyBounded(const fs::path& from, const fs::path& to) {
    std::error_code error;
    if (!fs::is_regular_file(from, error)) throw StoreError(from.string() + " is not a file");
    // A failed size query sets error, so it throws here too.
    if (fs::file_size(from, error) > kMaxPlacesBytes || error) {
        throw StoreError(from.string() + " is too large to import");
    }
    // copy_file without options fails if the target exists; the fresh private folder holds none.
    if (!fs::copy_file(from, to, error)) throw StoreError("cannot copy " + from.string());
}

struct PlacesRow {
    int64_t id;
    int type;  // 1 bookmark, 2 folder, 3 separator
    std::string title;
    std::string url;
};

}  // namespace

bool IsImportableUrl(std::string_view url) {
    if (url.empty() || url.size() > kMaxUrlBytes) return false;
    const std::string lower = AsciiLower(url.substr(0, 8));
    for (std::string_view scheme : {"http://", "https://", "ftp://", "file://"}) {
        if (lower.compare(0, scheme.size(), scheme) == 0) return true;
    }
    return false;
}

ImportedBookmarks ReadChromiumBookmarks(std::string_view json) {
    const JsonValue document = ParseJson(json, {kMaxChromiumBookmarksBytes, 200, 2'000'000});
    const JsonValue* roots = document.Member("roots");
    if (roots == nullptr || roots->Members() == nullptr) {
        throw StoreError("not a Chromium bookmarks file: it has no roots");
    }
    ImportedBookmarks imported;
    for (const auto& [key, title] : kChromiumRoots) {
        const JsonValue* root = roots->Member(key);
        if (root == nullptr) continue;
        // Each root present in the file becomes a folder titled with its local name from
        // kChromiumRoots.
        BookmarkNode folder{true, title, {}, {}};
        ChromiumChildren(*root, folder.children, imported.leftOut);
        if (!folder.children.empty()) imported.nodes.push_back(std::move(folder));
    }
    return imported;
}

ImportedBookmarks ReadChromiumBookmarksFile(const fs::path& file) {
    return ReadChromiumBookmarks(ReadBounded(file, kMaxChromiumBookmarksBytes));
}

ImportedBookmarks ReadFirefoxBookmarks(const fs::path& places, const fs::path& workFolder) {
    PrivateFolder folder(workFolder);
    // Reading a copy leaves the other browser's files untouched, even while it holds them open.
    const fs::path copy = folder.Path() / "places.sqlite";
    CopyBounded(places, copy);
    fs::path wal = places;
    wal += "-wal";
    std::error_code error;
    if (fs::exists(wal, error)) {
        // The -wal copy sits beside the copy under the matching name, so SQLite applies changes
        // still held in the log.
        fs::path walCopy = copy;
        walCopy += "-wal";
        CopyBounded(wal, walCopy);
    }

    std::map<int64_t, std::vector<PlacesRow>> children;  // by parent
    std::map<std::string, int64_t> rootIds;              // by guid
    {
        // Errors raised while preparing or stepping the query below, such as missing tables, are
        // rethrown with a message naming the file as no Firefox database.
        Connection db(copy, SQLITE_OPEN_READONLY);
        try {
            // Bounded: one row more than we could ever keep says "too many".
            Statement query(db,
                            "SELECT b.id, b.parent, b.type, coalesce(b.title, ''), "
                            "coalesce(p.url, ''), coalesce(b.guid, '') FROM moz_bookmarks b "
                            "LEFT JOIN moz_places p ON p.id = b.fk "
                            "ORDER BY b.parent, b.position LIMIT ?1");
            // ORDER BY parent, position puts each folder's rows into children in display order.
            query.Bind(1, kMaxBookmarks + 1);
            while (query.Step()) {
                const std::string url = query.Text(4);
                // An overlong url is stored as an empty one, which IsImportableUrl later refuses,
                // so it counts as left out.
                children[query.Int(1)].push_back(
                    {query.Int(0), static_cast<int>(query.Int(2)),
                     CutUtf8(query.Text(3), kMaxTitleBytes),
                     url.size() <= kMaxUrlBytes ? url : std::string()});
                const std::string guid = query.Text(5);
                for (const auto& root : kFirefoxRoots) {
                    // emplace keeps the first row for a guid seen twice.
                    if (guid == root.first) rootIds.emplace(guid, query.Int(0));
                }
            }
        } catch (const StoreError& failure) {
            throw StoreError(std::string("not a Firefox bookmarks database: ") + failure.what());
        }
    }

    ImportedBookmarks imported;
    std::set<int64_t> seen;  // a damaged file may loop its folders
    // Depth-first with an explicit stack: the file decides how deep it goes.
    struct Pending {
        int64_t folder;
        std::vector<BookmarkNode>* out;
        int depth;
    };
    for (const auto& [guid, title] : kFirefoxRoots) {
        const auto root = rootIds.find(guid);
        if (root == rootIds.end()) continue;
        BookmarkNode top{true, title, {}, {}};
        // A root's children are at depth 1; a folder found at depth d is walked at depth d + 1.
        std::vector<Pending> stack{{root->second, &top.children, 1}};
        seen.insert(root->second);
        while (!stack.empty()) {
            const Pending pending = stack.back();
            stack.pop_back();
            const auto rows = children.find(pending.folder);
            if (rows == children.end()) continue;
            std::vector<int64_t> folderIds;  // of the folders among pending.out, in order
            for (const PlacesRow& row : rows->second) {
                // A row already placed, or a root, is never placed again, so a folder that loops
                // back to an ancestor ends there.
                if (!seen.insert(row.id).second) continue;
                // A folder at kMaxFolderDepth falls through: it is counted as one left out and its
                // contents are not read.
                if (row.type == 2 && pending.depth < kMaxFolderDepth) {
                    pending.out->push_back({true, row.title, {}, {}});
                    folderIds.push_back(row.id);
                } else if (row.type == 1 && IsImportableUrl(row.url)) {
                    pending.out->push_back({false, row.title, row.url, {}});
                } else if (row.type != 3) {
                    ++imported.leftOut;  // separators are no loss
                }
            }
            // The list is complete, so pointers into it stay valid from here on.
            size_t next = 0;
            // Each pending list is filled once, in the loop above, so its folder nodes and
            // folderIds pair up in order.
            for (BookmarkNode& node : *pending.out) {
                if (node.isFolder && next < folderIds.size()) {
                    stack.push_back({folderIds[next++], &node.children, pending.depth + 1});
                }
            }
        }
        if (!top.children.empty()) imported.nodes.push_back(std::move(top));
    }
    return imported;
}

}  // namespace kelbo::store
