/*
 * Owning wrappers over SQLite's C API. Connection owns the database handle, Statement owns a
 * prepared statement, and Transaction brackets BEGIN IMMEDIATE and COMMIT. A Statement keeps the
 * connection's raw handle, so the Connection must outlive every Statement made from it. Each
 * non-OK result goes through Fail or Exec into a StoreError carrying SQLite's message and primary
 * result code.
 */
#include "browser/store/sqlite.h"

namespace kelbo::store {

namespace {

[[noreturn]] void Fail(sqlite3* db, int code, std::string_view what) {
    std::string reason = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    // Extended codes are on, so masking with 0xff gives the primary code. For example,
    // SQLITE_BUSY_SNAPSHOT (517) becomes SQLITE_BUSY (5).
    throw StoreError(std::string(what) + ": " + reason, code & 0xff);
}

}  // namespace

Connection::Connection(const std::filesystem::path& file, int flags) {
    sqlite3* db = nullptr;
    // sqlite3_open_v2 can return a handle even when it fails. That handle is kept so its error
    // message can be read and it is still closed.
    const int code = sqlite3_open_v2(file.c_str(), &db, flags | SQLITE_OPEN_NOFOLLOW, nullptr);
    db_.reset(db);  // closed on every path, also when opening failed
    if (code != SQLITE_OK) Fail(db, code, "cannot open " + file.string());
    sqlite3_extended_result_codes(db, 1);
}

void Connection::Exec(std::string_view sql) {
    const std::string text(sql);
    char* message = nullptr;
    // The copy supplies the NUL terminator that sqlite3_exec needs.
    const int code = sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, &message);
    if (code == SQLITE_OK) return;
    std::string reason = message != nullptr ? message : sqlite3_errstr(code);
    sqlite3_free(message);
    throw StoreError("database statement failed: " + reason, code & 0xff);
}

Statement::Statement(const Connection& connection, std::string_view sql) : db_(connection.Get()) {
    sqlite3_stmt* statement = nullptr;
    const int code =
        sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    statement_.reset(statement);
    if (code != SQLITE_OK) Fail(db_, code, "cannot prepare a database statement");
}

void Statement::Check(int code) const {
    if (code != SQLITE_OK) Fail(db_, code, "cannot bind a database value");
}

Statement& Statement::Bind(int index, std::string_view text) {
    Check(sqlite3_bind_text64(statement_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
    return *this;
}

Statement& Statement::Bind(int index, int64_t number) {
    Check(sqlite3_bind_int64(statement_.get(), index, number));
    return *this;
}

Statement& Statement::BindBlob(int index, const std::vector<uint8_t>& bytes) {
    // An empty blob is still a blob, not NULL.
    static const uint8_t kNothing = 0;
    // The data() of an empty vector may be null, and SQLite binds a null pointer as NULL.
    Check(sqlite3_bind_blob64(statement_.get(), index, bytes.empty() ? &kNothing : bytes.data(),
                              bytes.size(), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::BindNull(int index) {
    Check(sqlite3_bind_null(statement_.get(), index));
    return *this;
}

bool Statement::Step() {
    const int code = sqlite3_step(statement_.get());
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    // Fail never returns, so no value is needed after it.
    Fail(db_, code, "database statement failed");
}

void Statement::Run() {
    while (Step()) {
    }
}

void Statement::Reset() {
    sqlite3_reset(statement_.get());
    // Every parameter must be bound again after this; one left unbound is NULL.
    sqlite3_clear_bindings(statement_.get());
}

std::string Statement::Text(int column) const {
    const auto* text = sqlite3_column_text(statement_.get(), column);
    // A NULL column reads as an empty string.
    if (text == nullptr) return {};
    return {reinterpret_cast<const char*>(text),
            static_cast<size_t>(sqlite3_column_bytes(statement_.get(), column))};
}

std::vector<uint8_t> Statement::Blob(int column) const {
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement_.get(), column));
    const int size = sqlite3_column_bytes(statement_.get(), column);
    // NULL and an empty blob both read as an empty vector.
    if (bytes == nullptr || size <= 0) return {};
    return {bytes, bytes + size};
}

Transaction::Transaction(Connection& connection) : connection_(connection) {
    // IMMEDIATE takes the write lock at the start, not at the first write.
    connection_.Exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (done_) return;
    try {
        connection_.Exec("ROLLBACK");
    } catch (const StoreError&) {
        // SQLite may already have rolled back after the failure that got us here.
    }
}

void Transaction::Commit() {
    connection_.Exec("COMMIT");
    // done_ is set only after COMMIT succeeds. If COMMIT throws, the destructor still tries
    // ROLLBACK.
    done_ = true;
}

}  // namespace kelbo::store
