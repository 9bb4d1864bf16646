// A row of arbeitseinsaetze between a statement and the entry values: its
// columns read as the list and the statement take them, or exactly as
// stored, and values bound with their storage class. For the store's own
// files: nothing outside store/ sees a statement.
#pragma once

#include "core/entry.h"
#include "store/sqlite.h"
#include "store/store.h"

namespace store {

// `datum` as SQLite hands it back: an integer, a real, or else its text.
core::Datum read_datum(const sql::Statement& stmt, int column);
// Hours as a number: NaN for NULL, a text or a blob.
double read_stunden(const sql::Statement& stmt, int column);
// A value exactly as stored, with its storage class.
core::Value read_value(const sql::Statement& stmt, int column);

// Binds `value` to parameter `index` of `stmt` with its storage class.
void bind_value(sql::Statement& stmt, int index, const core::Value& value);

// Adds the row id, datum, taetigkeit, stunden that `stmt` stands on.
void add_row(EinsatzListe& rows, const sql::Statement& stmt);

} // namespace store
