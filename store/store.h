// The work log store: the database file, its schema and the only operations
// through which entries and the profile are read and written. Each operation
// opens its own connection, runs its writes as one transaction and closes the
// connection before it returns; failures arrive as store::StoreError.
#pragma once

#include "store/monat.h"
#include "store/sqlite.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace store {

// Relative on purpose: resolved against the working directory at each open.
inline constexpr const char* DB_NAME = "ehrenamt_daten.db";
inline constexpr std::chrono::milliseconds default_busy_timeout{5000};

// `datum` as SQLite hands it back under NUMERIC affinity: text in the
// ordinary case, an integer or a real when the typed text read as a number.
using Datum = std::variant<std::string, std::int64_t, double>;

struct Arbeitseinsatz {
    std::int64_t id = 0;
    Datum datum;
    std::string taetigkeit;
    double stunden = 0.0; // NaN where the row holds NULL
};

// The rows of a list read in one go, held compactly: one fixed-size record
// per entry and every text in one shared buffer, so that reading, holding and
// dropping 100,000 entries costs a few allocations rather than one per text.
// A date stored as a number keeps its value and, beside it, its decimal text.
class EinsatzListe {
public:
    std::size_t size() const noexcept { return rows_.size(); }
    bool empty() const noexcept { return rows_.empty(); }

    std::int64_t id(std::size_t row) const { return rows_[row].id; }
    double stunden(std::size_t row) const { return rows_[row].stunden; }
    // The date as it is shown: the stored text, or the number's decimal text.
    std::string_view datum_text(std::size_t row) const;
    std::string_view taetigkeit(std::size_t row) const;
    // The whole entry, as list_entries gives it; throws std::out_of_range.
    Arbeitseinsatz at(std::size_t row) const;

    // Adds a row; the texts are copied.
    void add(std::int64_t id, const Datum& datum, std::string_view taetigkeit, double stunden);
    void add(std::int64_t id, std::string_view datum, std::string_view taetigkeit, double stunden);
    // Empties the list and keeps its memory for the next rows.
    void clear() noexcept;
    // Gives back memory kept beyond twice what the rows use.
    void trim();

private:
    enum class Kind : std::uint8_t { text, integer, real };
    struct Row {
        std::int64_t id;
        double stunden;
        union {
            std::int64_t integer;
            double real;
        } number;                 // set unless the date is text
        std::size_t texts_end;    // the row's texts, date then activity, end here in texts_
        std::uint32_t datum_size; // SQLite keeps no text of 2^32 bytes or more
        Kind kind;
    };
    std::size_t texts_begin(std::size_t row) const {
        return row == 0 ? 0 : rows_[row - 1].texts_end;
    }
    void push(Row row, std::string_view datum, std::string_view taetigkeit);

    std::vector<Row> rows_;
    std::string texts_;
};

// One row of a month's statement, oldest first.
struct MonatsEintrag {
    Datum datum;
    std::string taetigkeit;
    double stunden = 0.0; // NaN where the row holds NULL
};

// The text a date is shown as and put into the form: text unchanged, an
// integer in decimal, a real as the shortest text that reads back the same.
std::string datum_text(const Datum& datum);

// A value exactly as SQLite holds it, with its storage class: NULL, INTEGER,
// REAL, TEXT or BLOB. A row of arbeitseinsaetze may hold any of them in any
// column when another program wrote it.
struct Blob {
    std::string bytes;
    friend bool operator==(const Blob&, const Blob&) = default;
};
using Value = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;

// One entry exactly as its row holds it. Equal only when every value has the
// same storage class and the same content, a REAL to the bit.
struct StoredEntry {
    std::int64_t id = 0;
    Value datum;
    Value taetigkeit;
    Value stunden;

    friend bool operator==(const StoredEntry& a, const StoredEntry& b);
};

// One entry before and after a change: nullopt where there is no row.
struct StoredChange {
    std::int64_t id = 0;
    std::optional<StoredEntry> before;
    std::optional<StoredEntry> after;
};

// What a checked write found.
enum class Checked {
    written, // the row held what was expected; it now holds what was wanted
    changed, // the row holds something else: nothing written
    gone,    // there is no row with that id any more: nothing written
};

// The store bound to one database path. The path is resolved by SQLite each
// time a connection opens, so the default DB_NAME follows the working
// directory. Nothing is kept open between calls.
class Store {
public:
    explicit Store(std::string path = DB_NAME,
                   std::chrono::milliseconds busy_timeout = default_busy_timeout);

    void init_db() const;
    std::string get_setting(std::string_view key, std::string_view fallback = {}) const;
    void save_profile(std::string_view name, std::string_view verein) const;
    // Returns the new entry's id.
    std::int64_t insert_entry(std::string_view datum, std::string_view taetigkeit,
                              double stunden) const;
    // Returns the number of rows changed: 0 when no entry has that id.
    std::int64_t update_entry(std::int64_t id, std::string_view datum, std::string_view taetigkeit,
                              double stunden) const;
    // Returns the number of rows removed: 0 when no entry has that id.
    std::int64_t delete_entry(std::int64_t id) const;
    // The entries of one month (all entries without one), newest first: by
    // date, and among equal dates the newest entry (highest id) first.
    std::vector<Arbeitseinsatz> list_entries(const std::optional<Monat>& monat = {}) const;
    // The same rows in the same order, held compactly for a long list, in
    // `rows`, which is emptied first and keeps its capacity: a list read
    // again and again allocates only when it grows.
    // On a failure `rows` holds the rows read so far.
    void list_entries_into(EinsatzListe& rows, const std::optional<Monat>& monat = {}) const;
    // The entries of one month oldest first: by date, and among equal dates
    // in the order they were entered (lowest id first).
    std::vector<MonatsEintrag> month_entries(const Monat& monat) const;

    // Exact writes, for changes that must be taken back and made again. Each
    // runs as one immediate transaction: it waits for the write lock at
    // most the busy timeout, and nothing can change between what it reads
    // and what it writes.
    //
    // The entry with `id` exactly as its row holds it; nullopt when there is
    // no such row.
    std::optional<StoredEntry> stored_entry(std::int64_t id) const;
    // insert_entry, update_entry and delete_entry, each returning the entry
    // before and after as stored (the store's types may differ from the
    // values given: a date text that reads as a number is stored as one).
    // change_entry and remove_entry return nullopt when no entry has `id`.
    StoredChange add_entry(std::string_view datum, std::string_view taetigkeit,
                           double stunden) const;
    std::optional<StoredChange> change_entry(std::int64_t id, std::string_view datum,
                                             std::string_view taetigkeit, double stunden) const;
    std::optional<StoredChange> remove_entry(std::int64_t id) const;
    // Compare-and-set on the entry `change.id`: when it holds exactly
    // `change.before` (nullopt: there is no such row), it is made to hold
    // exactly `change.after` (nullopt: the row is removed), types included;
    // a row that comes back keeps its id. Otherwise nothing is written.
    Checked apply_change(const StoredChange& change) const;

    const std::string& path() const noexcept { return path_; }

private:
    template <typename OnRow>
    void read_list(const std::optional<Monat>& monat, OnRow&& on_row) const;

    std::string path_;
    int busy_timeout_ms_;
};

// The operations on DB_NAME in the working directory.
void init_db();
std::string get_setting(std::string_view key, std::string_view fallback = {});
void save_profile(std::string_view name, std::string_view verein);
void insert_entry(std::string_view datum, std::string_view taetigkeit, double stunden);
std::int64_t update_entry(std::int64_t id, std::string_view datum, std::string_view taetigkeit,
                          double stunden);
void delete_entry(std::int64_t id);
std::vector<Arbeitseinsatz> list_entries(const std::optional<Monat>& monat = {});
std::vector<MonatsEintrag> month_entries(const Monat& monat);

} // namespace store
