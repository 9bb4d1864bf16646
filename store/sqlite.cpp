#include "store/sqlite.h"

#include <sqlite3.h>

namespace store {

namespace sql {

Error error_of(int code, const std::string& message) {
    switch (code & 0xff) { // the primary code of an extended one
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return {Error::Kind::busy, message};
    case SQLITE_READONLY:
        return {Error::Kind::read_only, message};
    case SQLITE_FULL:
        return {Error::Kind::full, message};
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return {Error::Kind::damaged, message};
    case SQLITE_CANTOPEN:
        return {Error::Kind::missing, message};
    default:
        return {Error::Kind::other, message};
    }
}

Connection::Connection(const std::string& path, int busy_timeout_ms, OpenMode mode) {
    // A connection lives inside one operation on one thread, so SQLite need
    // not lock it around every call (each column read of every row would).
    const int access = mode == OpenMode::read_only ? SQLITE_OPEN_READONLY
                                                   : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(path.c_str(), &db_, access | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 hands out a handle even on failure; it carries the message.
        const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw error_of(rc, message);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busy_timeout_ms);
}

Connection::~Connection() {
    // Every Statement has been finalized by now (they never outlive their
    // operation), so a plain close always succeeds.
    sqlite3_close(db_);
}

void Connection::read_through_map() {
    exec("PRAGMA mmap_size=1073741824");
}

void Connection::exec(const char* sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw error_of(rc, message);
    }
}

std::int64_t Connection::changes() const {
    return sqlite3_changes64(db_);
}

std::int64_t Connection::last_insert_id() const {
    return sqlite3_last_insert_rowid(db_);
}

void Connection::fail(int code) const {
    throw error_of(code, sqlite3_errmsg(db_));
}

Statement::Statement(Connection& connection, std::string_view sql) : connection_(connection) {
    const int rc = sqlite3_prepare_v2(connection.handle(), sql.data(), static_cast<int>(sql.size()),
                                      &stmt_, nullptr);
    if (rc != SQLITE_OK)
        connection.fail(rc);
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

void Statement::bind(int index, std::string_view text) {
    // A default-constructed view has no data pointer, and SQLite binds a null
    // pointer as NULL rather than as the empty text.
    const char* data = text.data() ? text.data() : "";
    // SQLITE_TRANSIENT: SQLite copies the text, so the caller's buffer may go.
    const int rc =
        sqlite3_bind_text64(stmt_, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        connection_.fail(rc);
}

void Statement::bind(int index, double value) {
    const int rc = sqlite3_bind_double(stmt_, index, value);
    if (rc != SQLITE_OK)
        connection_.fail(rc);
}

void Statement::bind(int index, std::int64_t value) {
    const int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK)
        connection_.fail(rc);
}

void Statement::bind_null(int index) {
    const int rc = sqlite3_bind_null(stmt_, index);
    if (rc != SQLITE_OK)
        connection_.fail(rc);
}

void Statement::bind_blob(int index, std::string_view bytes) {
    const char* data = bytes.data() ? bytes.data() : "";
    const int rc = sqlite3_bind_blob64(stmt_, index, data, bytes.size(), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        connection_.fail(rc);
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    connection_.fail(rc);
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() {
    // The error of a failed step was thrown by step() already; reset only
    // repeats it.
    sqlite3_reset(stmt_);
}

int Statement::column_type(int column) const {
    return sqlite3_column_type(stmt_, column);
}

std::int64_t Statement::column_int64(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

double Statement::column_double(int column) const {
    return sqlite3_column_double(stmt_, column);
}

std::string Statement::column_text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    return text ? std::string(text, static_cast<std::size_t>(size)) : std::string();
}

std::string Statement::column_blob(int column) const {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    return bytes ? std::string(bytes, static_cast<std::size_t>(size)) : std::string();
}

std::string_view Statement::column_view(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    return text ? std::string_view(text, static_cast<std::size_t>(size)) : std::string_view();
}

Transaction::Transaction(Connection& connection, Begin begin) : connection_(connection) {
    if (begin == Begin::read && !sqlite3_get_autocommit(connection_.handle())) {
        joined_ = true;
        return;
    }
    connection_.exec(begin == Begin::immediate ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
    if (open_ && !joined_ && !sqlite3_get_autocommit(connection_.handle())) {
        // A rollback can only fail when there is nothing left to roll back.
        sqlite3_exec(connection_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void Transaction::commit() {
    if (!joined_)
        connection_.exec("COMMIT");
    open_ = false;
}

} // namespace sql
} // namespace store
