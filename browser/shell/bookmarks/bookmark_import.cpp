/*
 * Runs one import read on a thread of its own and hands the outcome, a bookmark tree or an error
 * text, to the shared mailbox. If no thread can be started the error goes to the mailbox at once,
 * from the constructor; the destructor closes the mailbox before joining the thread.
 */
#include "browser/shell/bookmarks/bookmark_import.h"

#include <exception>
#include <system_error>
#include <utility>

#include "common/platform.h"

namespace kelbo::shell {

BookmarkImportReader::BookmarkImportReader(ImportSource source, std::filesystem::path workFolder,
                                           std::shared_ptr<ImportMailbox> mailbox)
    : mailbox_(std::move(mailbox)) {
    // The thread works on its own copies of the source, the folder and the mailbox pointer, none
    // tied to the constructor's arguments.
    auto read = [mailbox = mailbox_, source = std::move(source),
                 workFolder = std::move(workFolder)] {
        platform::LowerThisThreadsPriority();
        ImportRead result;
        try {
            result.bookmarks = source.kind == ImportSource::Kind::Firefox
                                   ? store::ReadFirefoxBookmarks(source.file, workFolder)
                                   : store::ReadChromiumBookmarksFile(source.file);
        } catch (const std::exception& error) {
            result.error = error.what();
        }
        mailbox->Deliver(std::move(result));
    };
    try {
        thread_ = std::thread(std::move(read));
    } catch (const std::system_error& error) {
        mailbox_->Deliver(ImportRead{std::nullopt, error.what()});
    }
}

BookmarkImportReader::~BookmarkImportReader() {
    mailbox_->Close();
    if (thread_.joinable()) thread_.join();
}

}  // namespace kelbo::shell
