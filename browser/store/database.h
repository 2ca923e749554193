#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "browser/store/bookmarks.h"
#include "browser/store/downloads.h"
#include "browser/store/history.h"
#include "browser/store/session.h"
#include "browser/store/sqlite.h"

namespace kelbo::store {

inline constexpr const char* kDatabaseFileName = "kelbo.db";

// The database is there but cannot be used now (another program holds it, a
// read failed): it is left untouched for the next run.
class DatabaseUnavailable : public StoreError {
  public:
    using StoreError::StoreError;
};

// The browser's own database, one file in the data folder (owner-only), with
// its history, bookmarks, open session and downloads. Used from one thread.
class Database {
  public:
    // Opens `file`, creating it when missing. A file that SQLite calls
    // damaged or not a database, or that is another program's or a newer
    // version's, is never used nor deleted: it is renamed aside (Problem() and
    // KeptAside() say why and where) and a fresh database takes its place.
    // A file that is locked, busy or fails to be read is no damaged one: it
    // is left as it is and DatabaseUnavailable thrown. Throws StoreError when
    // no database can be made there at all (folder missing or not writable).
    static std::unique_ptr<Database> Open(const std::filesystem::path& file);

    // Why the file found there was kept aside; empty when it was used.
    const std::string& Problem() const { return problem_; }
    const std::filesystem::path& KeptAside() const { return keptAside_; }
    // "wal", or the rollback journal mode where WAL is not possible.
    const std::string& JournalMode() const { return journalMode_; }

    HistoryStore& History() { return *history_; }
    BookmarkStore& Bookmarks() { return *bookmarks_; }
    SessionStore& Session() { return *session_; }
    DownloadStore& Downloads() { return *downloads_; }
    Connection& Sql() { return *connection_; }

  private:
    Database() = default;

    std::unique_ptr<Connection> connection_;
    std::unique_ptr<HistoryStore> history_;
    std::unique_ptr<BookmarkStore> bookmarks_;
    std::unique_ptr<SessionStore> session_;
    std::unique_ptr<DownloadStore> downloads_;
    std::string problem_;
    std::filesystem::path keptAside_;
    std::string journalMode_;
};

// Milliseconds since the Unix epoch, as the tables keep times.
int64_t ToStoredTime(std::chrono::system_clock::time_point time);
std::chrono::system_clock::time_point FromStoredTime(int64_t milliseconds);

}  // namespace kelbo::store
