/*
 * Turns the columns of a statement's current row into entry values, and binds entry values back to
 * parameters. Every reader picks its conversion by the column's SQLite storage class, and
 * bind_value binds each variant alternative with the matching call. add_row reads columns 0 to 3
 * (id, datum, taetigkeit, stunden), so it needs a statement that has just stepped onto a row.
 */
#include "store/rows.h"

#include <cmath>
#include <sqlite3.h>

namespace store {

core::Datum read_datum(const sql::Statement& stmt, int column) {
    switch (stmt.column_type(column)) {
    case SQLITE_INTEGER:
        return stmt.column_int64(column);
    case SQLITE_FLOAT:
        return stmt.column_double(column);
    default:
        // Text and also NULL and BLOB land here; a NULL becomes the empty string, because
        // column_text returns an empty string when SQLite gives no pointer.
        return stmt.column_text(column);
    }
}

double read_stunden(const sql::Statement& stmt, int column) {
    const int type = stmt.column_type(column);
    // An integer 3 comes back as 3.0; a NULL, a text or a blob gives NaN.
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
        return stmt.column_double(column);
    return std::nan("");
}

core::Value read_value(const sql::Statement& stmt, int column) {
    switch (stmt.column_type(column)) {
    case SQLITE_NULL:
        return std::monostate{};
    case SQLITE_INTEGER:
        return stmt.column_int64(column);
    case SQLITE_FLOAT:
        return stmt.column_double(column);
    case SQLITE_BLOB:
        return core::Blob{stmt.column_blob(column)};
    default:
        return stmt.column_text(column);
    }
}

void bind_value(sql::Statement& stmt, int index, const core::Value& value) {
    struct Binder {
        sql::Statement& stmt;
        int index;
        void operator()(std::monostate) const { stmt.bind_null(index); }
        void operator()(std::int64_t v) const { stmt.bind(index, v); }
        void operator()(double v) const { stmt.bind(index, v); }
        void operator()(const std::string& v) const { stmt.bind(index, std::string_view(v)); }
        // A blob is bound as a blob, so that writing back a stored value keeps its storage class
        // instead of turning the bytes into text.
        void operator()(const core::Blob& v) const { stmt.bind_blob(index, v.bytes); }
    };
    std::visit(Binder{stmt, index}, value);
}

void add_row(EinsatzListe& rows, const sql::Statement& stmt) {
    const std::int64_t id = stmt.column_int64(0);
    const double stunden = read_stunden(stmt, 3);
    // A view that is read only once stays valid until the next step, and that is long enough for
    // rows.add below.
    const std::string_view taetigkeit = stmt.column_view(2);
    switch (stmt.column_type(1)) {
    case SQLITE_INTEGER:
        rows.add(id, core::Datum(stmt.column_int64(1)), taetigkeit, stunden);
        return;
    case SQLITE_FLOAT:
        rows.add(id, core::Datum(stmt.column_double(1)), taetigkeit, stunden);
        return;
    case SQLITE_NULL:
        rows.add(id, {}, taetigkeit, stunden, EinsatzListe::Kind::null);
        return;
    case SQLITE_BLOB:
        rows.add(id, stmt.column_view(1), taetigkeit, stunden, EinsatzListe::Kind::blob);
        return;
    default: // the common case, without a copy of the date on the way
        rows.add(id, stmt.column_view(1), taetigkeit, stunden);
        return;
    }
}

} // namespace store
