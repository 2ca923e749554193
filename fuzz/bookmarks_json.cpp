// The JSON reader and the Chromium bookmarks reader on any bytes: a clear
// error or a tree, within the limits, never a crash.
#include "browser/store/import.h"
#include "browser/store/json.h"
#include "browser/store/limits.h"
#include "browser/store/sqlite.h"
#include "fuzz/fuzz_support.h"

using namespace kelbo;

namespace {

size_t Depth(const std::vector<store::BookmarkNode>& nodes) {
    size_t deepest = 0;
    for (const store::BookmarkNode& node : nodes) {
        deepest = std::max(deepest, 1 + Depth(node.children));
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::Text(data, size);
    try {
        store::ParseJson(text, {1 << 20, 64, 10000});
    } catch (const store::StoreError&) {
    }
    try {
        const store::ImportedBookmarks imported = store::ReadChromiumBookmarks(text);
        fuzz::Require(Depth(imported.nodes) <= 200, "the tree is no deeper than the JSON");
        for (const store::BookmarkNode& root : imported.nodes) {
            fuzz::Require(root.isFolder, "each root is a folder");
            fuzz::Require(root.title.size() <= store::kMaxTitleBytes, "titles are bounded");
        }
    } catch (const store::StoreError&) {
    }
    return 0;
}
