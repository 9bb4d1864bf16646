#include "store/store.h"

#include "core/datum.h"
#include "store/entry_view.h"
#include "store/invalid_dates.h"
#include "store/month_index.h"
#include "store/rows.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <sqlite3.h>
#include <stdexcept>

namespace store {
namespace {

constexpr const char* create_arbeitseinsaetze =
    "CREATE TABLE IF NOT EXISTS arbeitseinsaetze\n"
    "                 (id INTEGER PRIMARY KEY AUTOINCREMENT, datum DATE, taetigkeit TEXT, "
    "stunden REAL)";
constexpr const char* create_einstellungen =
    "CREATE TABLE IF NOT EXISTS einstellungen\n"
    "                 (schluessel TEXT PRIMARY KEY, wert TEXT)";

// Whether the table's `datum` is declared as init_db declares it (DATE, so
// that SQLite stores every number-like text as a number, which the month
// index relies on).
constexpr const char* datum_is_ours =
    "SELECT 1 FROM pragma_table_info('arbeitseinsaetze') WHERE name = 'datum' AND type = 'DATE'";

bool has_row(sql::Connection& db, const char* query) {
    sql::Statement stmt(db, query);
    return stmt.step();
}

} // namespace

Store::Store(std::string path, std::chrono::milliseconds busy_timeout)
    : path_(std::move(path)), busy_timeout_ms_(sql::busy_timeout_ms(busy_timeout)) {}

void Store::keep_connection() {
    if (kept_)
        return;
    auto kept = std::make_shared<Kept>();
    kept->db.emplace(path_, busy_timeout_ms_);
    // The window's lists read through the date index, whose rows lie all
    // over the file: "Alle anzeigen" scrolled to its end at 1,000,000
    // entries takes 0.8 s through the map and 5.3 s through read().
    kept->db->read_through_map();
    kept->openings = 1;
    kept_ = std::move(kept);
}

sql::Connection& Store::kept_connection() const {
    sql::Connection& db = *kept_->db;
    if (!sqlite3_get_autocommit(db.handle()))
        return db; // inside a snapshot: its file, whatever happened to the path
    int moved = 0;
    if (sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK ||
        !moved)
        return db;
    kept_->db.reset();
    kept_->db.emplace(path_, busy_timeout_ms_);
    kept_->db->read_through_map();
    ++kept_->openings;
    return *kept_->db;
}

Store::Link::Link(const Store& store) {
    if (store.kept_) {
        db_ = &store.kept_connection();
    } else {
        own_.emplace(store.path_, store.busy_timeout_ms_);
        db_ = &*own_;
    }
}

Store::Snapshot::Snapshot(const Store& store)
    : db_(store.kept_ ? store.kept_connection()
                      : throw std::logic_error("Store::Snapshot ohne gehaltene Verbindung")) {
    db_.exec("BEGIN");
    try {
        // The first read of the transaction: it takes the read lock, and
        // with it the state of the file that every later read here sees.
        sql::Statement version(db_, "PRAGMA data_version");
        if (!version.step())
            throw Error(Error::Kind::other, "PRAGMA data_version ohne Ergebnis");
        // A fresh opening starts its own count: it counts as a change.
        version_ = (store.kept_->openings << 40) + version.column_int64(0);
    } catch (...) {
        sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

Store::Snapshot::~Snapshot() {
    // Ends the read; a read transaction has nothing to write back, so a
    // rollback is as good as a commit and cannot fail in a way that matters.
    if (!sqlite3_get_autocommit(db_.handle()))
        sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Store::init_db() const {
    const Link link(*this);
    sql::Connection& db = *link;
    db.exec(create_arbeitseinsaetze);
    db.exec(create_einstellungen);
    // The month views' index and that of the dates no statement prints, also
    // on files made before they existed, and in place of the indexes on the
    // whole date that earlier versions made: one transaction, so that a file
    // has the new indexes or the old ones. A table of another shape is left
    // alone, and a file that cannot be written keeps working as it is: its
    // reads then go through every row.
    struct Index {
        const char* exists;
        const char* create;
        const char* replaced;
    };
    const Index indexes[] = {
        {month_index::exists, month_index::create, month_index::replaced},
        {invalid_dates::exists, invalid_dates::create, invalid_dates::replaced},
        {month_index::short_dates_exists, month_index::short_dates_create, month_index::replaced},
    };
    const auto has_index = [&](const char* name) {
        sql::Statement stmt(db, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?");
        stmt.bind(1, std::string_view(name));
        return stmt.step();
    };
    const bool upgraded =
        std::all_of(std::begin(indexes), std::end(indexes), [&](const Index& index) {
            return has_row(db, index.exists) && !has_index(index.replaced);
        });
    if (upgraded || !has_row(db, datum_is_ours))
        return;
    try {
        sql::Transaction tx(db, sql::Transaction::Begin::immediate);
        for (const Index& index : indexes) {
            db.exec(index.create);
            db.exec((std::string("DROP INDEX IF EXISTS ") + index.replaced).c_str());
        }
        tx.commit();
    } catch (const Error& error) {
        if (error.kind() != Error::Kind::read_only)
            throw;
    }
}

std::string Store::get_setting(std::string_view key, std::string_view fallback) const {
    const Link link(*this);
    sql::Connection& db = *link;
    sql::Statement stmt(db, "SELECT wert FROM einstellungen WHERE schluessel = ?");
    stmt.bind(1, key);
    if (stmt.step())
        return stmt.column_text(0);
    return std::string(fallback);
}

void Store::save_profile(std::string_view name, std::string_view verein) const {
    const Link link(*this);
    sql::Connection& db = *link;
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

namespace {

// The insert and the update that a new or changed entry runs, inside the
// caller's transaction: the new id, and the number of rows changed.
std::int64_t insert_row(sql::Connection& db, std::string_view datum, std::string_view taetigkeit,
                        double stunden) {
    sql::Statement stmt(db,
                        "INSERT INTO arbeitseinsaetze (datum, taetigkeit, stunden) VALUES (?,?,?)");
    stmt.bind(1, datum);
    stmt.bind(2, taetigkeit);
    stmt.bind(3, stunden);
    stmt.run();
    return db.last_insert_id();
}

std::int64_t update_row(sql::Connection& db, std::int64_t id, std::string_view datum,
                        std::string_view taetigkeit, double stunden) {
    sql::Statement stmt(db,
                        "UPDATE arbeitseinsaetze SET datum=?, taetigkeit=?, stunden=? WHERE id=?");
    stmt.bind(1, datum);
    stmt.bind(2, taetigkeit);
    stmt.bind(3, stunden);
    stmt.bind(4, id);
    stmt.run();
    return db.changes();
}

} // namespace

std::int64_t Store::insert_entry(std::string_view datum, std::string_view taetigkeit,
                                 double stunden) const {
    const Link link(*this);
    sql::Connection& db = *link;
    sql::Transaction tx(db);
    const std::int64_t id = insert_row(db, datum, taetigkeit, stunden);
    tx.commit();
    return id;
}

std::int64_t Store::update_entry(std::int64_t id, std::string_view datum,
                                 std::string_view taetigkeit, double stunden) const {
    const Link link(*this);
    sql::Connection& db = *link;
    sql::Transaction tx(db);
    const std::int64_t changed = update_row(db, id, datum, taetigkeit, stunden);
    tx.commit();
    return changed;
}

std::int64_t Store::delete_entry(std::int64_t id) const {
    const Link link(*this);
    sql::Connection& db = *link;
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

namespace {

// The rows of `span` in (datum, id) order, through the month index where the
// file has it. Several statements: the caller holds one snapshot over them,
// so that they see the file as one statement would.
template <typename OnRow>
void read_span(sql::Connection& db, const core::MonthSpan& span, bool descending, OnRow&& on_row) {
    using namespace month_index;
    const std::string order = descending ? order_descending : order_ascending;
    if (!indexable(span) || !has_row(db, month_index::exists)) {
        sql::Statement scan(db, select_entries + (where_scan + order));
        scan.bind(1, span.first().monat_text());
        scan.bind(2, span.first().jahr_text());
        scan.bind(3, span.last().monat_text());
        while (scan.step())
            on_row(scan);
        return;
    }
    ProbeStatements statements(db, select_entries, order);
    statements.set_months(span);
    std::vector<Probe> all = probes(span);
    if (descending)
        std::reverse(all.begin(), all.end());
    for (const Probe& probe : all) {
        sql::Statement& stmt = statements.bound(probe);
        while (stmt.step())
            on_row(stmt);
        stmt.reset();
    }
}

ValueView value_view(const sql::Statement& stmt, int column) {
    switch (stmt.column_type(column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return {EinsatzListe::Kind::integer, stmt.column_int64(column), 0.0, {}};
    case SQLITE_FLOAT:
        return {EinsatzListe::Kind::real, 0, stmt.column_double(column), {}};
    case SQLITE_BLOB:
        return {EinsatzListe::Kind::blob, 0, 0.0, stmt.column_view(column)};
    default:
        return {EinsatzListe::Kind::text, 0, 0.0, stmt.column_view(column)};
    }
}

} // namespace

EntryView entry_view(const sql::Statement& stmt) {
    return {stmt.column_int64(0), value_view(stmt, 1), value_view(stmt, 2), value_view(stmt, 3)};
}

template <typename OnRow>
void Store::read_entries(const std::optional<core::MonthSpan>& span, bool descending,
                         OnRow&& on_row) const {
    const Link link(*this);
    sql::Connection& db = *link;
    if (!span) {
        // Every row: SQLite sorts one pass over the table faster than the
        // index gives them, which looks up each row on a page of its own
        // (3.7 s against 1.1 s for 1,000,000 entries), in bounded memory.
        // It sorts by the date itself, which it then carries once per row.
        sql::Statement stmt(db, std::string(month_index::select_entries) +
                                    (descending ? month_index::sorted_descending
                                                : month_index::sorted_ascending));
        while (stmt.step())
            on_row(stmt);
        return;
    }
    // Several statements, one snapshot: as one statement would see the file.
    sql::Transaction snapshot(db, sql::Transaction::Begin::read);
    read_span(db, *span, descending, on_row);
    snapshot.commit();
}

void Store::stream_entries(const std::optional<core::MonthSpan>& span,
                           const std::function<void(const EntryView&)>& on_entry) const {
    read_entries(span, false, [&](const sql::Statement& stmt) { on_entry(entry_view(stmt)); });
}

void Store::stream_months(const std::vector<core::Monat>& months,
                          const std::function<void(std::size_t, const EntryView&)>& on_entry) const {
    const Link link(*this);
    sql::Connection& db = *link;
    sql::Transaction snapshot(db, sql::Transaction::Begin::read);
    for (std::size_t i = 0; i < months.size(); ++i)
        read_span(db, months[i], false,
                  [&](const sql::Statement& stmt) { on_entry(i, entry_view(stmt)); });
    snapshot.commit();
}

std::vector<core::Arbeitseinsatz>
Store::list_entries(const std::optional<core::MonthSpan>& span) const {
    std::vector<core::Arbeitseinsatz> rows;
    read_entries(span, true, [&rows](const sql::Statement& stmt) {
        const core::CountedHours stunden = read_stunden(stmt, 3);
        rows.push_back({stmt.column_int64(0), read_datum(stmt, 1), stmt.column_text(2),
                        stunden.value, stunden.kind});
    });
    return rows;
}

void Store::list_entries_into(EinsatzListe& rows,
                              const std::optional<core::MonthSpan>& span) const {
    rows.clear();
    read_entries(span, true, [&rows](const sql::Statement& stmt) { add_row(rows, stmt); });
}

std::vector<core::MonatsEintrag> Store::month_entries(const core::Monat& monat) const {
    std::vector<core::MonatsEintrag> rows;
    read_entries(monat, false, [&rows](const sql::Statement& stmt) {
        const core::CountedHours stunden = read_stunden(stmt, 3);
        rows.push_back({read_datum(stmt, 1), stmt.column_text(2), stunden.value, stunden.kind});
    });
    return rows;
}

bool is_plain_day(const ValueView& datum) {
    return datum.kind == EinsatzListe::Kind::text && core::plain_day(datum.bytes).has_value();
}

bool is_plain_hours(const ValueView& stunden) {
    return stunden.kind == EinsatzListe::Kind::integer ||
           (stunden.kind == EinsatzListe::Kind::real && std::isfinite(stunden.real));
}

core::Value stored_value(const ValueView& view) {
    switch (view.kind) {
    case EinsatzListe::Kind::null:
        return std::monostate{};
    case EinsatzListe::Kind::integer:
        return view.integer;
    case EinsatzListe::Kind::real:
        return view.real;
    case EinsatzListe::Kind::text:
        return std::string(view.bytes);
    case EinsatzListe::Kind::blob:
        return core::Blob{std::string(view.bytes)};
    }
    return std::monostate{};
}

core::StoredEntry stored_entry(const EntryView& entry) {
    return {entry.id, stored_value(entry.datum), stored_value(entry.taetigkeit),
            stored_value(entry.stunden)};
}

namespace {

std::optional<core::StoredEntry> read_stored(sql::Connection& db, std::int64_t id) {
    sql::Statement stmt(db, "SELECT datum, taetigkeit, stunden FROM arbeitseinsaetze WHERE id=?");
    stmt.bind(1, id);
    if (!stmt.step())
        return std::nullopt;
    return core::StoredEntry{id, read_value(stmt, 0), read_value(stmt, 1), read_value(stmt, 2)};
}

void run_by_id(sql::Connection& db, const char* text, std::int64_t id) {
    sql::Statement stmt(db, text);
    stmt.bind(1, id);
    stmt.run();
}

} // namespace

std::optional<core::StoredEntry> Store::stored_entry(std::int64_t id) const {
    const Link link(*this);
    sql::Connection& db = *link;
    return read_stored(db, id);
}

core::StoredChange Store::add_entry(std::string_view datum, std::string_view taetigkeit,
                              double stunden) const {
    const Link link(*this);
    sql::Connection& db = *link;
    sql::Transaction tx(db, sql::Transaction::Begin::immediate);
    core::StoredChange change;
    change.id = insert_row(db, datum, taetigkeit, stunden);
    change.after = read_stored(db, change.id);
    tx.commit();
    return change;
}

std::optional<core::StoredChange> Store::change_entry(std::int64_t id, std::string_view datum,
                                                std::string_view taetigkeit, double stunden) const {
    const Link link(*this);
    sql::Connection& db = *link;
    sql::Transaction tx(db, sql::Transaction::Begin::immediate);
    core::StoredChange change{id, read_stored(db, id), std::nullopt};
    if (!change.before)
        return std::nullopt;
    update_row(db, id, datum, taetigkeit, stunden);
    change.after = read_stored(db, id);
    tx.commit();
    return change;
}

CheckedChange Store::change_entry_if(const core::StoredEntry& loaded, std::string_view datum,
                                     std::string_view taetigkeit, double stunden) const {
    const Link link(*this);
    sql::Connection& db = *link;
    sql::Transaction tx(db, sql::Transaction::Begin::immediate);
    CheckedChange result{Checked::gone, {loaded.id, read_stored(db, loaded.id), std::nullopt}};
    if (result.change.before != loaded) {
        result.checked = result.change.before ? Checked::changed : Checked::gone;
        return result;
    }
    update_row(db, loaded.id, datum, taetigkeit, stunden);
    result.change.after = read_stored(db, loaded.id);
    tx.commit();
    result.checked = Checked::written;
    return result;
}

std::optional<core::StoredChange> Store::remove_entry(std::int64_t id) const {
    const Link link(*this);
    sql::Connection& db = *link;
    sql::Transaction tx(db, sql::Transaction::Begin::immediate);
    core::StoredChange change{id, read_stored(db, id), std::nullopt};
    if (!change.before)
        return std::nullopt;
    run_by_id(db, "DELETE FROM arbeitseinsaetze WHERE id=?", id);
    tx.commit();
    return change;
}

Checked Store::apply_change(const core::StoredChange& change) const {
    const Link link(*this);
    sql::Connection& db = *link;
    sql::Transaction tx(db, sql::Transaction::Begin::immediate);
    const std::optional<core::StoredEntry> now = read_stored(db, change.id);
    if (now != change.before)
        return now ? Checked::changed : Checked::gone;
    if (!change.after) {
        run_by_id(db, "DELETE FROM arbeitseinsaetze WHERE id=?", change.id);
    } else {
        // With its id given, a row that comes back takes its old place; an id
        // once handed out is never handed out again (AUTOINCREMENT), so
        // nobody else can hold it.
        sql::Statement stmt(db, change.before ? "UPDATE arbeitseinsaetze SET datum=?2, "
                                                "taetigkeit=?3, stunden=?4 WHERE id=?1"
                                              : "INSERT INTO arbeitseinsaetze (id, datum, "
                                                "taetigkeit, stunden) VALUES (?1,?2,?3,?4)");
        stmt.bind(1, change.id);
        bind_value(stmt, 2, change.after->datum);
        bind_value(stmt, 3, change.after->taetigkeit);
        bind_value(stmt, 4, change.after->stunden);
        stmt.run();
    }
    tx.commit();
    return Checked::written;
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
std::vector<core::Arbeitseinsatz> list_entries(const std::optional<core::MonthSpan>& monat) {
    return Store().list_entries(monat);
}
std::vector<core::MonatsEintrag> month_entries(const core::Monat& monat) {
    return Store().month_entries(monat);
}

} // namespace store
