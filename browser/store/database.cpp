/*
 * Opens the browser's SQLite database: it makes the file owner-only, checks that it is healthy and
 * this program's own, and moves an unusable file aside under a timestamped name so a fresh one is
 * made. It then picks a journal mode, turns on foreign keys and secure delete, creates or upgrades
 * the schema, builds the stores on the one connection and prunes history. A busy or locked file
 * raises DatabaseUnavailable and stays in place; only a damaged or foreign file is moved. Time and
 * UTF-8 helpers for the stores follow.
 */
#include "browser/store/database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <system_error>

#include "browser/store/limits.h"

namespace kelbo::store {

namespace fs = std::filesystem;

namespace {

// "KLBO": tells our database from any other program's SQLite file.
constexpr int64_t kApplicationId = 0x4B4C424F;
// Stored as user_version; Unfit refuses a higher one and Upgrade brings lower ones up to it.
constexpr int64_t kSchemaVersion = 2;
// The short wait holds while the file is checked; Open raises it to kBusyMs once the file is
// accepted.
constexpr int kOpenBusyMs = 1000;
constexpr int kBusyMs = 5000;

// The bookmarks cascade removes a folder's subtree, but only with foreign_keys on, which Open
// sets.
constexpr const char* kSchema = R"sql(
CREATE TABLE history(
  id INTEGER PRIMARY KEY,
  url TEXT NOT NULL UNIQUE,
  url_key TEXT NOT NULL,
  title TEXT NOT NULL DEFAULT '',
  last_visit INTEGER NOT NULL,
  visit_count INTEGER NOT NULL DEFAULT 0,
  typed_count INTEGER NOT NULL DEFAULT 0);
CREATE INDEX history_last_visit ON history(last_visit);
CREATE INDEX history_url_key ON history(url_key);
CREATE TABLE bookmarks(
  id INTEGER PRIMARY KEY,
  parent INTEGER REFERENCES bookmarks(id) ON DELETE CASCADE,
  is_folder INTEGER NOT NULL,
  title TEXT NOT NULL,
  url TEXT,
  position INTEGER NOT NULL,
  added INTEGER NOT NULL);
CREATE INDEX bookmarks_parent ON bookmarks(parent, position);
CREATE INDEX bookmarks_url ON bookmarks(url);
CREATE TABLE session_tabs(
  position INTEGER PRIMARY KEY,
  url TEXT NOT NULL,
  title TEXT NOT NULL,
  history BLOB NOT NULL,
  scroll_x INTEGER NOT NULL,
  scroll_y INTEGER NOT NULL);
CREATE TABLE closed_tabs(
  id INTEGER PRIMARY KEY,
  url TEXT NOT NULL,
  title TEXT NOT NULL,
  history BLOB NOT NULL,
  scroll_x INTEGER NOT NULL,
  scroll_y INTEGER NOT NULL);
CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE downloads(
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL,
  url TEXT NOT NULL,
  state INTEGER NOT NULL,
  received INTEGER NOT NULL,
  total INTEGER NOT NULL,
  started INTEGER NOT NULL);
)sql";

// What each version adds to the one before; kSchema holds them all already.
// The address bar's order, so that its list stops at the rows it shows.
constexpr const char* kHistoryBestFirst =
    "CREATE INDEX IF NOT EXISTS history_best "
    "ON history(typed_count > 0, visit_count + typed_count, last_visit)";

int64_t Pragma(const Connection& db, const char* name) {
    Statement statement(db, std::string("PRAGMA ") + name);
    return statement.Step() ? statement.Int(0) : 0;
}

// Made owner-only before SQLite sees it; SQLite gives its -wal and -shm
// files the database file's permissions.
void PrepareFile(const fs::path& file) {
    // O_NOFOLLOW refuses a symlink at the path; a new file is made 0600, or less under the umask.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw StoreError("cannot create " + file.string() + ": " +
                         std::system_category().message(errno));
    }
    struct stat info {};
    // fstat on the descriptor checks the object actually opened, not whatever the path names
    // later.
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (regular && (info.st_mode & 0777) != 0600) ::fchmod(fd, 0600);
    ::close(fd);
    if (!regular) throw StoreError(file.string() + " is not a regular file");
}

// Empty when the open file is our database (or a new, empty one); otherwise why not.
std::string Unfit(const Connection& db) {
    try {
        Statement check(db, "PRAGMA quick_check(1)");
        // quick_check(1) stops at the first problem and answers `ok` when it finds none.
        if (!check.Step() || check.Text(0) != "ok") return "the database is damaged";
        const int64_t application = Pragma(db, "application_id");
        const int64_t version = Pragma(db, "user_version");
        const int64_t tables = [&] {
            Statement count(db, "SELECT count(*) FROM sqlite_master");
            return count.Step() ? count.Int(0) : 0;
        }();
        // A file with no id, no version and no tables is new; Open gives it the schema.
        if (application == 0 && version == 0 && tables == 0) return {};
        // Example: another program's SQLite file with tables and application_id 0 fails here,
        // before the version checks.
        if (application != kApplicationId) return "the file is another program's database";
        if (version > kSchemaVersion) return "the database is from a newer version of KelboIE";
        if (version < 1) return "the database has no tables of KelboIE";
        return {};
    } catch (const StoreError& error) {
        // Only SQLite's own verdict makes a file damaged; busy, locked or
        // unreadable is a state of the moment, and the file stays as it is.
        if (error.Code() == SQLITE_CORRUPT || error.Code() == SQLITE_NOTADB) {
            return std::string("the file is damaged or not a database (") + error.what() + ")";
        }
        // Open does not catch this, so the file is neither moved aside nor replaced.
        throw DatabaseUnavailable(error.what(), error.Code());
    }
}

// "kelbo.db" -> "kelbo.db.unreadable-20261213-083000" (and -wal, -shm beside it).
fs::path KeepAside(const fs::path& file) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    fs::path aside = file;
    aside += std::string(".unreadable-") + stamp;
    std::error_code ignored;
    // A name already taken, even by a dangling symlink, gets -2, -3, ... until one is free.
    for (int n = 2; fs::exists(fs::symlink_status(aside, ignored)); ++n) {
        aside = file;
        aside += std::string(".unreadable-") + stamp + "-" + std::to_string(n);
    }
    std::error_code failed;
    // Only the main file's move must succeed; the side files below are moved with errors ignored.
    fs::rename(file, aside, failed);
    if (failed) {
        throw StoreError("cannot move " + file.string() + " aside: " + failed.message());
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        fs::path part = file, partAside = aside;
        part += suffix;
        partAside += suffix;
        if (fs::exists(fs::symlink_status(part, ignored))) fs::rename(part, partAside, ignored);
    }
    return aside;
}

// Tables, index and ids go in one transaction; the version written is the current one, so Upgrade
// then finds nothing to do.
void CreateSchema(Connection& db) {
    Transaction transaction(db);
    db.Exec(kSchema);
    db.Exec(kHistoryBestFirst);
    db.Exec("PRAGMA application_id = " + std::to_string(kApplicationId));
    db.Exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
    transaction.Commit();
}

// An older version's database gains what came since, keeping its data.
void Upgrade(Connection& db) {
    // Example: a version 1 file gains the history_best index and becomes version 2; IF NOT EXISTS
    // lets that statement run where the index exists.
    if (Pragma(db, "user_version") >= kSchemaVersion) return;
    Transaction transaction(db);
    db.Exec(kHistoryBestFirst);
    db.Exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
    transaction.Commit();
}

std::string SetJournal(Connection& db) {
    Statement wal(db, "PRAGMA journal_mode = WAL");
    std::string mode = wal.Step() ? wal.Text(0) : std::string();
    if (mode == "wal") {
        db.Exec("PRAGMA synchronous = NORMAL");
        return mode;
    }
    // No shared memory there (a network folder): a rollback journal, synced fully.
    Statement truncate(db, "PRAGMA journal_mode = TRUNCATE");
    mode = truncate.Step() ? truncate.Text(0) : std::string();
    db.Exec("PRAGMA synchronous = FULL");
    return mode;
}

}  // namespace

std::unique_ptr<Database> Database::Open(const fs::path& file) {
    std::unique_ptr<Database> database(new Database);
    std::error_code ignored;
    // A directory or other non-file at the path is moved aside before the loop, with problem_
    // saying why.
    if (fs::exists(fs::symlink_status(file, ignored)) &&
        !fs::is_regular_file(fs::symlink_status(file, ignored))) {
        database->problem_ = file.string() + " is not a regular file";
        database->keptAside_ = KeepAside(file);
    }
    // At most two passes: an unfit file is moved aside and a new one made; if that one is unfit
    // too, opening fails.
    for (int attempt = 0;; ++attempt) {
        PrepareFile(file);
        auto connection = std::make_unique<Connection>(file, SQLITE_OPEN_READWRITE);
        // A file another program holds is not waited for long: the window is waiting.
        sqlite3_busy_timeout(connection->Get(), kOpenBusyMs);
        const std::string unfit = Unfit(*connection);
        if (unfit.empty()) {
            database->connection_ = std::move(connection);
            break;
        }
        if (attempt > 0) throw StoreError("cannot make a fresh database: " + unfit);
        // Closed before the rename so SQLite no longer holds the file.
        connection.reset();
        database->problem_ = unfit;
        database->keptAside_ = KeepAside(file);
    }
    Connection& db = *database->connection_;
    try {
        database->journalMode_ = SetJournal(db);
    } catch (const StoreError& error) {
        throw DatabaseUnavailable(error.what(), error.Code());
    }
    sqlite3_busy_timeout(db.Get(), kBusyMs);
    // Deleted history is overwritten, not only unlinked.
    db.Exec("PRAGMA foreign_keys = ON; PRAGMA secure_delete = ON");
    if (Pragma(db, "user_version") == 0) CreateSchema(db);
    Upgrade(db);

    // The stores share this one connection; history is pruned on every open.
    database->history_ = std::make_unique<HistoryStore>(db);
    database->bookmarks_ = std::make_unique<BookmarkStore>(db);
    database->session_ = std::make_unique<SessionStore>(db);
    database->downloads_ = std::make_unique<DownloadStore>(db);
    database->history_->Prune();
    return database;
}

// Milliseconds since the epoch; duration_cast drops finer parts, so a time read back can be up to
// a millisecond earlier.
int64_t ToStoredTime(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

std::chrono::system_clock::time_point FromStoredTime(int64_t milliseconds) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::milliseconds(milliseconds)));
}

// `limit` is in bytes. Example: "aé" is 61 C3 A9; with limit 2 the byte at 2 is a continuation, so
// the cut moves back to 1 and gives "a".
std::string CutUtf8(std::string_view text, size_t limit) {
    if (text.size() <= limit) return std::string(text);
    size_t end = limit;
    // Back off continuation bytes (10xxxxxx) so no character is split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end));
}

}  // namespace kelbo::store
