// A thin RAII layer over the SQLite C API. Every object here lives for one
// store operation only: a Connection closes its handle, a Statement finalizes
// itself, and a Transaction rolls back unless it was committed.
#pragma once

#include "core/entry.h"
#include "store/error.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

namespace sql {

// SQLite's result code `code` (an extended one too) as the store's error.
Error error_of(int code, const std::string& message);

enum class OpenMode {
    read_write, // reading and writing; the file is created when missing
    read_only,  // reading only; a missing file is a failure, not created
};

// A busy timeout as sqlite3_busy_timeout takes it: whole milliseconds,
// negative ones as none and longer ones as the longest it can wait.
inline int busy_timeout_ms(std::chrono::milliseconds timeout) {
    return static_cast<int>(
        std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INT_MAX));
}

class Connection {
public:
    Connection(const std::string& path, int busy_timeout_ms, OpenMode mode = OpenMode::read_write);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs a statement without parameters and without result rows.
    void exec(const char* sql);
    // Reads pages straight from a map of the file (SQLite's memory-mapped
    // I/O, up to 1 GiB of the file) rather than copying each through read():
    // rows met in index order, one page here and one there, then cost no
    // system call each. Writes go through the journal as before. The price,
    // as https://sqlite.org/mmap.html says: a read error of the disk under
    // the map ends the program (SIGBUS) instead of failing the statement.
    void read_through_map();
    // Rows changed by the most recent INSERT, UPDATE or DELETE.
    std::int64_t changes() const;
    // The row key given by the most recent successful INSERT.
    std::int64_t last_insert_id() const;
    sqlite3* handle() const noexcept { return db_; }
    [[noreturn]] void fail(int code) const;

private:
    sqlite3* db_ = nullptr;
};

class Statement {
public:
    Statement(Connection& connection, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters are numbered from 1, as in SQLite.
    void bind(int index, std::string_view text);
    void bind(int index, double value);
    void bind(int index, std::int64_t value);
    void bind_null(int index);
    void bind_blob(int index, std::string_view bytes);

    // Advances to the next row; false when the statement is done.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    // Makes the statement ready to run again; its bindings stay.
    void reset();

    int column_type(int column) const;
    std::int64_t column_int64(int column) const;
    double column_double(int column) const;
    std::string column_text(int column) const;
    // The bytes of a BLOB (or of any value, as SQLite would hand them out).
    std::string column_blob(int column) const;
    // The text without a copy; valid until the next step, or until this
    // column is read as another type.
    std::string_view column_view(int column) const;

private:
    Connection& connection_;
    sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN on construction; ROLLBACK on destruction unless commit() succeeded.
// An immediate transaction takes the write lock at once (waiting for it up to
// the busy timeout), so that what it reads cannot change before it writes.
// A read joins the transaction the connection may have open already (a
// kept connection's read of several statements): it then begins and ends
// nothing, and its statements see that transaction's state of the file.
class Transaction {
public:
    enum class Begin { deferred, immediate, read };
    explicit Transaction(Connection& connection, Begin begin = Begin::deferred);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& connection_;
    bool open_ = true;
    bool joined_ = false;
};

} // namespace sql
} // namespace store
