/*
 * Keeps the download list in the downloads table. Each record is stored with its state as the
 * enum's number and read back through Read and StateFrom in the kColumns order. Add trims old
 * finished rows in the same transaction as its insert. Only rows whose state is 0 count as
 * running: the trim in Add, ClearFinished and InterruptLeftovers all select on that number, so the
 * enum's values must stay as stored. InterruptLeftovers is meant for start-up, before any new
 * download is added.
 */
#include "browser/store/downloads.h"

#include "browser/store/database.h"
#include "browser/store/limits.h"
#include "browser/store/sqlite.h"

namespace kelbo::store {

namespace {

constexpr const char* kColumns = "id, path, url, state, received, total, started";

// Any stored number other than 0, 1 or 2 reads back as Interrupted, so an unknown value never
// shows as running.
DownloadState StateFrom(int64_t stored) {
    switch (stored) {
        case 0:
            return DownloadState::Running;
        case 1:
            return DownloadState::Completed;
        case 2:
            return DownloadState::Cancelled;
        default:
            return DownloadState::Interrupted;
    }
}

// Column indexes follow kColumns; changing one means changing the other.
DownloadRecord Read(const Statement& row) {
    return {row.Int(0),
            row.Text(1),
            row.Text(2),
            StateFrom(row.Int(3)),
            row.Int(4),
            row.Int(5),
            FromStoredTime(row.Int(6))};
}

}  // namespace

int64_t DownloadStore::Add(const DownloadRecord& record) {
    if (record.path.size() > kMaxPathBytes) throw StoreError("the download's path is too long");
    if (record.url.size() > kMaxUrlBytes) throw StoreError("the download's address is too long");
    Transaction transaction(db_);
    Statement insert(db_,
                     "INSERT INTO downloads(path, url, state, received, total, started) "
                     "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    insert.Bind(1, record.path)
        .Bind(2, record.url)
        .Bind(3, static_cast<int64_t>(record.state))
        .Bind(4, record.receivedBytes)
        .Bind(5, record.totalBytes)
        .Bind(6, ToStoredTime(record.started))
        .Run();
    // Taken right after the insert and before the trim statement runs, so it is the new row's id.
    const int64_t id = db_.LastInsertId();
    // Running rows (state 0) are never trimmed and do not count toward the limit: with a limit of
    // 3 and finished ids 9, 7, 5 and 2, only id 2 goes.
    Statement trim(db_,
                   "DELETE FROM downloads WHERE id IN (SELECT id FROM downloads WHERE state != 0 "
                   "ORDER BY id DESC LIMIT -1 OFFSET ?1)");
    trim.Bind(1, kMaxDownloads).Run();
    transaction.Commit();
    return id;
}

bool DownloadStore::Update(int64_t id, DownloadState state, int64_t receivedBytes,
                           int64_t totalBytes) {
    Statement update(db_,
                     "UPDATE downloads SET state = ?2, received = ?3, total = ?4 WHERE id = ?1");
    update.Bind(1, id)
        .Bind(2, static_cast<int64_t>(state))
        .Bind(3, receivedBytes)
        .Bind(4, totalBytes)
        .Run();
    // False when no row has this id.
    return db_.Changes() > 0;
}

bool DownloadStore::Rename(int64_t id, const std::string& path) {
    if (path.size() > kMaxPathBytes) throw StoreError("the download's path is too long");
    Statement update(db_, "UPDATE downloads SET path = ?2 WHERE id = ?1");
    update.Bind(1, id).Bind(2, path).Run();
    return db_.Changes() > 0;
}

bool DownloadStore::Remove(int64_t id) {
    Statement remove(db_, "DELETE FROM downloads WHERE id = ?1");
    remove.Bind(1, id).Run();
    return db_.Changes() > 0;
}

void DownloadStore::ClearFinished() { db_.Exec("DELETE FROM downloads WHERE state != 0"); }

std::vector<DownloadRecord> DownloadStore::List() const {
    Statement query(db_, std::string("SELECT ") + kColumns + " FROM downloads ORDER BY id DESC");
    std::vector<DownloadRecord> records;
    while (query.Step()) records.push_back(Read(query));
    return records;
}

std::optional<DownloadRecord> DownloadStore::Find(int64_t id) const {
    Statement query(db_, std::string("SELECT ") + kColumns + " FROM downloads WHERE id = ?1");
    query.Bind(1, id);
    if (!query.Step()) return std::nullopt;
    return Read(query);
}

std::vector<DownloadRecord> DownloadStore::InterruptLeftovers() {
    Transaction transaction(db_);
    std::vector<DownloadRecord> leftovers;
    {
        // The query lives in its own block, so the statement is finished before the update changes
        // the rows it read.
        Statement query(db_, std::string("SELECT ") + kColumns +
                                 " FROM downloads WHERE state = 0 ORDER BY id DESC");
        while (query.Step()) leftovers.push_back(Read(query));
    }
    db_.Exec("UPDATE downloads SET state = 3 WHERE state = 0");
    transaction.Commit();
    // The returned copies were read before the update, so their state is set here to match what
    // was stored.
    for (DownloadRecord& record : leftovers) record.state = DownloadState::Interrupted;
    return leftovers;
}

}  // namespace kelbo::store
