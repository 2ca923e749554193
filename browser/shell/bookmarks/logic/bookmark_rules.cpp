/*
 * Stateless helpers behind the bookmark menus and the manager: folder lists for moving items,
 * shortened menu captions, and a scan of the home folder for other browsers' bookmark files to
 * import. The store and the file system are only read.
 */
#include "browser/shell/bookmarks/logic/bookmark_rules.h"

#include <algorithm>

#include "browser/store/limits.h"
#include "common/text.h"

namespace kelbo::shell {

namespace fs = std::filesystem;

// Example: the top level holds folders A and B, and A holds A1. Popping the top pushes B and then
// A, so A pops first; the result is top (0), A (1), A1 (2), B (1). Pushing in reverse keeps the
// store's order among siblings.
std::vector<FolderChoice> FolderChoices(const store::BookmarkStore& bookmarks) {
    std::vector<FolderChoice> choices;
    // An explicit stack: the store bounds the depth, but not to a stack's taste.
    std::vector<FolderChoice> pending{{store::kTopFolder, 0, "收藏夹"}};
    while (!pending.empty()) {
        FolderChoice folder = std::move(pending.back());
        pending.pop_back();
        const std::vector<store::Bookmark> items = bookmarks.Children(folder.id);
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            if (it->isFolder) pending.push_back({it->id, folder.depth + 1, it->title});
        }
        choices.push_back(std::move(folder));
    }
    return choices;
}

std::string BookmarkMenuCaption(const store::Bookmark& bookmark) {
    constexpr size_t kCaptionBytes = 90;  // about 30 Chinese characters
    const std::string& text = bookmark.title.empty() ? bookmark.url : bookmark.title;
    std::string caption = store::CutUtf8(text, kCaptionBytes);
    // The ellipsis goes on only when CutUtf8 removed bytes; '&' is doubled after cutting, so a
    // caption can run past 90 bytes by the ellipsis and the doubled ampersands.
    if (caption.size() < text.size()) caption += "…";
    return ReplaceAll(caption, "&", "&&");
}

namespace {

std::vector<fs::path> Subfolders(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code error;
    // One error_code serves the whole walk, so a missing folder, or a failed check on any entry,
    // ends the listing quietly with what was found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error)) found.push_back(it->path());
    }
    // Sorted so profiles come out in name order whatever order the directory gives.
    std::sort(found.begin(), found.end());
    return found;
}

void AddProfiles(const fs::path& root, const char* fileName, ImportSource::Kind kind,
                 const std::string& browser, std::vector<ImportSource>& sources) {
    for (const fs::path& profile : Subfolders(root)) {
        std::error_code error;
        const fs::path file = profile / fileName;
        // Profiles without the file are skipped; a failed check counts as no file.
        if (!fs::is_regular_file(file, error)) continue;
        // The name is the browser plus the profile folder's name, e.g. "Firefox
        // (default-release)".
        sources.push_back({kind, browser + " (" + profile.filename().string() + ")", file});
    }
}

}  // namespace

std::vector<ImportSource> FindImportSources(const fs::path& home) {
    using Kind = ImportSource::Kind;
    std::vector<ImportSource> sources;
    if (home.empty()) return sources;
    // Sources come out Firefox, snap Firefox, Chromium, then Chrome, each block in profile order.
    AddProfiles(home / ".mozilla/firefox", "places.sqlite", Kind::Firefox, "Firefox", sources);
    AddProfiles(home / "snap/firefox/common/.mozilla/firefox", "places.sqlite", Kind::Firefox,
                "Firefox", sources);
    AddProfiles(home / ".config/chromium", "Bookmarks", Kind::Chromium, "Chromium", sources);
    AddProfiles(home / ".config/google-chrome", "Bookmarks", Kind::Chromium, "Chrome", sources);
    return sources;
}

ImportSource ImportSourceForFile(const fs::path& file) {
    // Only a case-insensitive match of the whole file name counts: "Places.SQLite" is Firefox,
    // while "bookmarks.json" is taken as Chromium. The name shown is the file's own name.
    const bool firefox = AsciiLower(file.filename().string()) == "places.sqlite";
    return {firefox ? ImportSource::Kind::Firefox : ImportSource::Kind::Chromium,
            file.filename().string(), file};
}

std::string ImportFolderTitle(const ImportSource& source) {
    return source.kind == ImportSource::Kind::Firefox ? "从 Firefox 导入" : "从 Chromium 导入";
}

}  // namespace kelbo::shell
