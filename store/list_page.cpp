// The reads behind a list that is filled as it is scrolled and changed row by
// row: pages of the whole list in its order, one entry by its id, and the
// total of every entry's hours.
#include "store/datum_key.h"
#include "store/month_index.h"
#include "store/rows.h"
#include "store/store.h"

#include <cmath>
#include <sqlite3.h>

namespace store {
namespace {

constexpr std::string_view columns = "SELECT id, datum, taetigkeit, stunden FROM arbeitseinsaetze ";
constexpr std::string_view in_months =
    "strftime('%m', datum) BETWEEN ? AND ? AND strftime('%Y', datum) = ?";

// Binds the key of row `row`'s date (store/datum_key.h) with the date's
// storage class, so that comparing it with the index's keys finds exactly
// that key.
void bind_key(sql::Statement& stmt, int index, const EinsatzListe& rows, std::size_t row) {
    std::string buffer;
    switch (rows.kind(row)) {
    case EinsatzListe::Kind::integer:
        stmt.bind(index, rows.datum_integer(row));
        break;
    case EinsatzListe::Kind::real:
        stmt.bind(index, rows.datum_real(row));
        break;
    case EinsatzListe::Kind::blob:
        stmt.bind_blob(index, datum_key::of(rows.datum_text(row), buffer));
        break;
    default:
        stmt.bind(index, datum_key::of(rows.datum_text(row), buffer));
        break;
    }
}

} // namespace

std::size_t Store::list_page_into(EinsatzListe& rows, std::size_t count) const {
    const Link link(*this);
    sql::Connection& db = *link;
    // The page starts after this row; a copy, since rows are added behind it.
    EinsatzListe from;
    if (!rows.empty())
        from.insert(0, rows, rows.size() - 1);
    std::size_t added = 0;
    // Runs one range query, with the start row's date's key and id bound first
    // where it asks for them and the number of rows still wanted last.
    const auto read = [&](std::string_view where, bool with_datum, bool with_id) {
        if (added >= count)
            return;
        sql::Statement stmt(db, month_index::select_entries + std::string(where));
        int index = 1;
        if (with_datum)
            bind_key(stmt, index++, from, 0);
        if (with_id)
            stmt.bind(index++, from.id(0));
        stmt.bind(index, static_cast<std::int64_t>(count - added));
        while (stmt.step()) {
            add_row(rows, stmt);
            ++added;
        }
    };
    using namespace month_index;
    if (from.empty()) {
        read(page_first, false, false);
    } else if (from.kind(0) == EinsatzListe::Kind::null) {
        read(page_null_below_id, false, true);
    } else {
        // After key k and id i: the rest of key k below id i, then the keys
        // below k, then those that are NULL, which sort below every other
        // and which no comparison finds. Each is one range of the month
        // index, whose entries end with the id.
        read(page_key_below_id, true, true);
        read(page_below_key, true, false);
        read(page_null, false, false);
    }
    return added;
}

bool Store::read_entry_into(EinsatzListe& rows, std::int64_t id,
                            const std::optional<core::MonthSpan>& span) const {
    const Link link(*this);
    sql::Connection& db = *link;
    std::string text(columns);
    text += "WHERE id = ?";
    if (span)
        text += std::string(" AND ") + std::string(in_months);
    sql::Statement stmt(db, text);
    stmt.bind(1, id);
    if (span) {
        stmt.bind(2, span->first().monat_text());
        stmt.bind(3, span->last().monat_text());
        stmt.bind(4, span->first().jahr_text());
    }
    if (!stmt.step())
        return false;
    add_row(rows, stmt);
    return true;
}

core::ExactSum Store::total_hours() const {
    const Link link(*this);
    sql::Connection& db = *link;
    // The hours are added inside SQLite's scan of the table, one call per row,
    // instead of handing every row out of it, each as it counts.
    core::ExactSum total;
    const auto add_hours = [](sqlite3_context* context, int, sqlite3_value** values) {
        const int type = sqlite3_value_type(values[0]);
        const bool text = type == SQLITE_TEXT;
        const auto* bytes = text ? sqlite3_value_text(values[0]) : nullptr;
        const core::CountedHours hours = counted_hours(
            type, text ? 0.0 : sqlite3_value_double(values[0]),
            bytes ? std::string_view(reinterpret_cast<const char*>(bytes),
                                     static_cast<std::size_t>(sqlite3_value_bytes(values[0])))
                  : std::string_view());
        static_cast<core::ExactSum*>(sqlite3_user_data(context))->add(hours.value);
    };
    const auto done = [](sqlite3_context* context) { sqlite3_result_null(context); };
    const char* name = "einsatzbuch_add_hours";
    const int rc = sqlite3_create_function_v2(db.handle(), name, 1, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                              &total, nullptr, add_hours, done, nullptr);
    if (rc != SQLITE_OK)
        db.fail(rc);
    // A kept connection outlives `total`: the function goes with it.
    struct Unregister {
        sqlite3* db;
        const char* name;
        ~Unregister() {
            sqlite3_create_function_v2(db, name, 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr,
                                       nullptr);
        }
    } unregister{db.handle(), name};
    sql::Statement stmt(db, "SELECT einsatzbuch_add_hours(stunden) FROM arbeitseinsaetze");
    stmt.step();
    return total;
}

} // namespace store
