#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

// Thin owning handles over SQLite's C API: every failure throws StoreError
// with SQLite's own reason, nothing is left open.
namespace kelbo::store {

class StoreError : public KelboError {
  public:
    using KelboError::KelboError;
    StoreError(const std::string& message, int code) : KelboError(message), code_(code) {}
    // SQLite's primary result code (SQLITE_BUSY, SQLITE_CORRUPT, ...); 0 when
    // the failure is not SQLite's.
    int Code() const { return code_; }

  private:
    int code_ = 0;
};

struct ConnectionClose {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

class Connection {
  public:
    // flags: SQLITE_OPEN_* (SQLITE_OPEN_NOFOLLOW is always added).
    Connection(const std::filesystem::path& file, int flags);
    sqlite3* Get() const { return db_.get(); }
    // Runs statements without results; throws on the first failure.
    void Exec(std::string_view sql);
    int64_t LastInsertId() const { return sqlite3_last_insert_rowid(db_.get()); }
    int Changes() const { return sqlite3_changes(db_.get()); }

  private:
    std::unique_ptr<sqlite3, ConnectionClose> db_;
};

class Statement {
  public:
    Statement(const Connection& connection, std::string_view sql);

    // Parameters count from 1, as in SQLite.
    Statement& Bind(int index, std::string_view text);
    Statement& Bind(int index, int64_t number);
    Statement& BindBlob(int index, const std::vector<uint8_t>& bytes);
    Statement& BindNull(int index);

    // True while there is a row to read; false when done.
    bool Step();
    // Runs a statement that returns no rows.
    void Run();
    void Reset();

    std::string Text(int column) const;
    int64_t Int(int column) const { return sqlite3_column_int64(statement_.get(), column); }
    std::vector<uint8_t> Blob(int column) const;
    bool IsNull(int column) const {
        return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
    }

  private:
    void Check(int code) const;

    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, StatementFinalize> statement_;
};

// BEGIN IMMEDIATE ... COMMIT; rolled back when left without Commit().
class Transaction {
  public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

  private:
    Connection& connection_;
    bool done_ = false;
};

}  // namespace kelbo::store
