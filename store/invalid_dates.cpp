// The entries whose date no statement prints, read through their own partial
// index.
#include "store/invalid_dates.h"

#include "store/entry_view.h"
#include "store/month_index.h"
#include "store/rows.h"
#include "store/store.h"

#include <sqlite3.h>
#include <string>

namespace store {
namespace {

// "SELECT <columns>" and the rows, through the index where the file has it.
std::string select_invalid(sql::Connection& db, std::string_view columns) {
    sql::Statement exists(db, invalid_dates::exists);
    std::string text = "SELECT ";
    text += columns;
    text += exists.step() ? invalid_dates::from_index : invalid_dates::from_table;
    return text;
}

} // namespace

bool Store::has_invalid_dates() const {
    const Link link(*this);
    sql::Connection& db = *link;
    sql::Statement stmt(db, select_invalid(db, "1") + " LIMIT 1");
    return stmt.step();
}

std::size_t Store::count_invalid_dates() const {
    const Link link(*this);
    sql::Connection& db = *link;
    sql::Statement stmt(db, select_invalid(db, "count(*)"));
    stmt.step();
    return static_cast<std::size_t>(stmt.column_int64(0));
}

void Store::list_invalid_dates_into(EinsatzListe& rows) const {
    rows.clear();
    const Link link(*this);
    sql::Connection& db = *link;
    sql::Statement stmt(db, select_invalid(db, "id, datum, taetigkeit, stunden") +
                                month_index::order_descending);
    while (stmt.step())
        add_row(rows, stmt);
}

void Store::stream_invalid_dates(
    const std::function<void(const EntryView&, const std::optional<core::Monat>&)>& on_entry) const {
    const Link link(*this);
    sql::Connection& db = *link;
    sql::Statement stmt(db,
                        select_invalid(db, "id, datum, taetigkeit, stunden, "
                                           "strftime('%Y-%m', datum)") +
                            month_index::order_ascending);
    while (stmt.step()) {
        const std::optional<core::Monat> monat = stmt.column_type(4) == SQLITE_NULL
                                               ? std::nullopt
                                               : month_index::read_month(stmt.column_view(4));
        on_entry(entry_view(stmt), monat);
    }
}

} // namespace store
