// A row of arbeitseinsaetze between a statement and the entry values: its
// columns read as the list and the statement take them, or exactly as
// stored, and values bound with their storage class. For the store's own
// files: nothing outside store/ sees a statement.
#pragma once

#include "core/entry.h"
#include "store/sqlite.h"
#include "store/store.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace store {

// `datum` as SQLite hands it back: an integer, a real, or else its text.
core::Datum read_datum(const sql::Statement& stmt, int column);
// The hours a value of SQLite's storage class `type` (SQLITE_INTEGER ...)
// counts as (core::counted_hours): `number` is its value as a double, `text`
// its bytes, read only for a TEXT.
core::CountedHours counted_hours(int type, double number, std::string_view text);
// The hours of a row as they count, with their kind.
core::CountedHours read_stunden(const sql::Statement& stmt, int column);
// A value exactly as stored, with its storage class.
core::Value read_value(const sql::Statement& stmt, int column);

// Binds `value` to parameter `index` of `stmt` with its storage class.
void bind_value(sql::Statement& stmt, int index, const core::Value& value);

// The connection an operation works through: the kept one, or its own,
// opened here and closed at its end.
class Store::Link {
public:
    explicit Link(const Store& store);
    sql::Connection& operator*() const { return *db_; }

private:
    std::optional<sql::Connection> own_;
    sql::Connection* db_ = nullptr;
};

struct Store::Kept {
    std::optional<sql::Connection> db;
    std::int64_t openings = 0;
};

// Adds the row id, datum, taetigkeit, stunden that `stmt` stands on.
void add_row(EinsatzListe& rows, const sql::Statement& stmt);

} // namespace store
