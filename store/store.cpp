#include "store/store.h"

#include "store/zahlen.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <sqlite3.h>

namespace store {
namespace {

constexpr const char* create_arbeitseinsaetze =
    "CREATE TABLE IF NOT EXISTS arbeitseinsaetze\n"
    "                 (id INTEGER PRIMARY KEY AUTOINCREMENT, datum DATE, taetigkeit TEXT, "
    "stunden REAL)";
constexpr const char* create_einstellungen =
    "CREATE TABLE IF NOT EXISTS einstellungen\n"
    "                 (schluessel TEXT PRIMARY KEY, wert TEXT)";

constexpr std::string_view list_select =
    "SELECT id, datum, taetigkeit, stunden FROM arbeitseinsaetze";
constexpr std::string_view list_month_where =
    " WHERE strftime('%m', datum) = ? AND strftime('%Y', datum) = ?";
constexpr std::string_view list_order = " ORDER BY datum DESC, id DESC";

Datum read_datum(const sql::Statement& stmt, int column) {
    switch (stmt.column_type(column)) {
    case SQLITE_INTEGER:
        return stmt.column_int64(column);
    case SQLITE_FLOAT:
        return stmt.column_double(column);
    default:
        return stmt.column_text(column);
    }
}

double read_stunden(const sql::Statement& stmt, int column) {
    const int type = stmt.column_type(column);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
        return stmt.column_double(column);
    return std::nan("");
}

} // namespace

std::string datum_text(const Datum& datum) {
    struct Visitor {
        std::string operator()(const std::string& text) const { return text; }
        std::string operator()(std::int64_t value) const { return std::to_string(value); }
        std::string operator()(double value) const { return shortest_text(value); }
    };
    return std::visit(Visitor{}, datum);
}

Store::Store(std::string path, std::chrono::milliseconds busy_timeout)
    : path_(std::move(path)),
      busy_timeout_ms_(static_cast<int>(
          std::clamp<std::chrono::milliseconds::rep>(busy_timeout.count(), 0, INT_MAX))) {}

void Store::init_db() const {
    sql::Connection db(path_, busy_timeout_ms_);
    db.exec(create_arbeitseinsaetze);
    db.exec(create_einstellungen);
}

std::string Store::get_setting(std::string_view key, std::string_view fallback) const {
    sql::Connection db(path_, busy_timeout_ms_);
    sql::Statement stmt(db, "SELECT wert FROM einstellungen WHERE schluessel = ?");
    stmt.bind(1, key);
    if (stmt.step())
        return stmt.column_text(0);
    return std::string(fallback);
}

void Store::save_profile(std::string_view name, std::string_view verein) const {
    sql::Connection db(path_, busy_timeout_ms_);
    sql::Transaction tx(db);
    {
        sql::Statement stmt(db, "INSERT OR REPLACE INTO einstellungen VALUES ('name', ?)");
        stmt.bind(1, name);
        stmt.run();
    }
    {
        sql::Statement stmt(db, "INSERT OR REPLACE INTO einstellungen VALUES ('verein', ?)");
        stmt.bind(1, verein);
        stmt.run();
    }
    tx.commit();
}

std::int64_t Store::insert_entry(std::string_view datum, std::string_view taetigkeit,
                                 double stunden) const {
    sql::Connection db(path_, busy_timeout_ms_);
    sql::Transaction tx(db);
    std::int64_t id = 0;
    {
        sql::Statement stmt(
            db, "INSERT INTO arbeitseinsaetze (datum, taetigkeit, stunden) VALUES (?,?,?)");
        stmt.bind(1, datum);
        stmt.bind(2, taetigkeit);
        stmt.bind(3, stunden);
        stmt.run();
        id = db.last_insert_id();
    }
    tx.commit();
    return id;
}

std::int64_t Store::update_entry(std::int64_t id, std::string_view datum,
                                 std::string_view taetigkeit, double stunden) const {
    sql::Connection db(path_, busy_timeout_ms_);
    sql::Transaction tx(db);
    std::int64_t changed = 0;
    {
        sql::Statement stmt(
            db, "UPDATE arbeitseinsaetze SET datum=?, taetigkeit=?, stunden=? WHERE id=?");
        stmt.bind(1, datum);
        stmt.bind(2, taetigkeit);
        stmt.bind(3, stunden);
        stmt.bind(4, id);
        stmt.run();
        changed = db.changes();
    }
    tx.commit();
    return changed;
}

std::int64_t Store::delete_entry(std::int64_t id) const {
    sql::Connection db(path_, busy_timeout_ms_);
    sql::Transaction tx(db);
    std::int64_t changed = 0;
    {
        sql::Statement stmt(db, "DELETE FROM arbeitseinsaetze WHERE id=?");
        stmt.bind(1, id);
        stmt.run();
        changed = db.changes();
    }
    tx.commit();
    return changed;
}

template <typename OnRow>
void Store::read_list(const std::optional<Monat>& monat, OnRow&& on_row) const {
    std::string text(list_select);
    if (monat)
        text += list_month_where;
    text += list_order;

    sql::Connection db(path_, busy_timeout_ms_);
    sql::Statement stmt(db, text);
    if (monat) {
        stmt.bind(1, monat->monat_text());
        stmt.bind(2, monat->jahr_text());
    }
    while (stmt.step())
        on_row(stmt);
}

std::vector<Arbeitseinsatz> Store::list_entries(const std::optional<Monat>& monat) const {
    std::vector<Arbeitseinsatz> rows;
    read_list(monat, [&rows](const sql::Statement& stmt) {
        rows.push_back({stmt.column_int64(0), read_datum(stmt, 1), stmt.column_text(2),
                        read_stunden(stmt, 3)});
    });
    return rows;
}

void Store::list_entries_into(EinsatzListe& rows, const std::optional<Monat>& monat) const {
    rows.clear();
    read_list(monat, [&rows](const sql::Statement& stmt) { rows.add(stmt); });
}

std::vector<MonatsEintrag> Store::month_entries(const Monat& monat) const {
    sql::Connection db(path_, busy_timeout_ms_);
    sql::Statement stmt(db, "SELECT datum, taetigkeit, stunden FROM arbeitseinsaetze WHERE "
                            "strftime('%m', datum) = ? AND strftime('%Y', datum) = ? "
                            "ORDER BY datum ASC, id ASC");
    stmt.bind(1, monat.monat_text());
    stmt.bind(2, monat.jahr_text());
    std::vector<MonatsEintrag> rows;
    while (stmt.step())
        rows.push_back({read_datum(stmt, 0), stmt.column_text(1), read_stunden(stmt, 2)});
    return rows;
}

void init_db() {
    Store().init_db();
}
std::string get_setting(std::string_view key, std::string_view fallback) {
    return Store().get_setting(key, fallback);
}
void save_profile(std::string_view name, std::string_view verein) {
    Store().save_profile(name, verein);
}
void insert_entry(std::string_view datum, std::string_view taetigkeit, double stunden) {
    Store().insert_entry(datum, taetigkeit, stunden);
}
std::int64_t update_entry(std::int64_t id, std::string_view datum, std::string_view taetigkeit,
                          double stunden) {
    return Store().update_entry(id, datum, taetigkeit, stunden);
}
void delete_entry(std::int64_t id) {
    Store().delete_entry(id);
}
std::vector<Arbeitseinsatz> list_entries(const std::optional<Monat>& monat) {
    return Store().list_entries(monat);
}
std::vector<MonatsEintrag> month_entries(const Monat& monat) {
    return Store().month_entries(monat);
}

} // namespace store
