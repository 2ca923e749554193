#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "browser/store/bookmarks.h"

// Other browsers' bookmarks, read on the user's request, into a tree for
// BookmarkStore::AddTree. Their files are outside input: bounded in size,
// depth and count, and never written.
namespace kelbo::store {

struct ImportedBookmarks {
    std::vector<BookmarkNode> nodes;  // one folder per root of the other browser
    int64_t leftOut = 0;              // entries without a usable address
};

// Chromium's "Bookmarks" JSON text. Throws StoreError when it is not one.
ImportedBookmarks ReadChromiumBookmarks(std::string_view json);
// The file itself (at most kMaxChromiumBookmarksBytes).
ImportedBookmarks ReadChromiumBookmarksFile(const std::filesystem::path& file);

// Firefox's places.sqlite (with its -wal, when there is one), read from a copy
// made in a private folder under `workFolder` that is removed afterwards.
// Throws StoreError when it is missing, too large or not Firefox's.
ImportedBookmarks ReadFirefoxBookmarks(const std::filesystem::path& places,
                                       const std::filesystem::path& workFolder);

// Whether an imported address is kept: web and file addresses within the limit.
bool IsImportableUrl(std::string_view url);

}  // namespace kelbo::store
