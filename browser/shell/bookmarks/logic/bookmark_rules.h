#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "browser/store/bookmarks.h"

namespace kelbo::shell {

// A folder a bookmark can go into, in the order of a depth-first walk from
// the top level ("收藏夹" itself, depth 0).
struct FolderChoice {
    int64_t id = store::kTopFolder;
    int depth = 0;
    std::string title;  // UTF-8

    bool operator==(const FolderChoice&) const = default;
};
std::vector<FolderChoice> FolderChoices(const store::BookmarkStore& bookmarks);

// A bookmarks menu lists at most this many rows per folder; the manager shows all.
inline constexpr size_t kBookmarkMenuRows = 200;

// A menu row's text: the title (the address when it has none), cut short,
// with '&' doubled so it is not taken for a mnemonic.
std::string BookmarkMenuCaption(const store::Bookmark& bookmark);

// Another browser's bookmarks file found in the user's home folder.
struct ImportSource {
    enum class Kind { Firefox, Chromium };
    Kind kind = Kind::Firefox;
    std::string name;  // "Firefox (default-release)", UTF-8
    std::filesystem::path file;

    bool operator==(const ImportSource&) const = default;
};
// Firefox profiles' places.sqlite and Chromium's and Chrome's profiles'
// "Bookmarks", each profile in name order.
std::vector<ImportSource> FindImportSources(const std::filesystem::path& home);
// A file the user picked: places.sqlite is Firefox's, anything else is taken
// for Chromium's JSON.
ImportSource ImportSourceForFile(const std::filesystem::path& file);

// The folder the imported tree goes into: "从 Firefox 导入".
std::string ImportFolderTitle(const ImportSource& source);

}  // namespace kelbo::shell
