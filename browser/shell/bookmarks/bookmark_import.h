#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "browser/shell/bookmarks/logic/bookmark_rules.h"
#include "browser/store/import.h"
#include "common/mailbox.h"

namespace kelbo::shell {

// Another browser's bookmarks as read from its file: the tree, or why not.
struct ImportRead {
    std::optional<store::ImportedBookmarks> bookmarks;
    std::string error;  // when there is no tree
};
using ImportMailbox = Mailbox<ImportRead>;

// Copies and reads another browser's bookmarks file on a thread of its own:
// a Firefox places.sqlite can be hundreds of megabytes, and the window must
// not wait for it. The tree goes to the mailbox; what to do with it is the
// owner's, on its own thread. Going away closes the mailbox and waits for the
// read, which the readers' limits bound.
class BookmarkImportReader {
  public:
    // `workFolder`: where a private copy of a Firefox database is made.
    BookmarkImportReader(ImportSource source, std::filesystem::path workFolder,
                         std::shared_ptr<ImportMailbox> mailbox);
    ~BookmarkImportReader();
    BookmarkImportReader(const BookmarkImportReader&) = delete;
    BookmarkImportReader& operator=(const BookmarkImportReader&) = delete;

  private:
    std::shared_ptr<ImportMailbox> mailbox_;
    std::thread thread_;
};

}  // namespace kelbo::shell
