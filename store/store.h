// The work log store: the database file, its schema and the only operations
// through which entries and the profile are read and written. Each operation
// opens its own connection, runs its writes as one transaction and closes the
// connection before it returns; failures arrive as store::Error.
#pragma once

#include "core/entry.h"
#include "core/exact_sum.h"
#include "core/monat.h"
#include "store/error.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace store {

namespace sql {
class Connection;
}

// Relative on purpose: resolved against the working directory at each open.
inline constexpr const char* DB_NAME = "ehrenamt_daten.db";
inline constexpr std::chrono::milliseconds default_busy_timeout{5000};

// The rows of a list, held compactly: one fixed-size record per entry and
// the texts side by side in a few shared buffers, so that reading, holding
// and dropping 100,000 entries costs a few allocations rather than one per
// text. Neither the records nor the texts ever move as rows are added: a
// list read page by page to 1,000,000 entries copies no earlier page. Rows
// can be inserted and removed anywhere; a removed row's texts stay as
// garbage until it outweighs the rest, when the buffers are rebuilt.
// A date stored as a number keeps its value and, beside it, its decimal text;
// a date stored as a BLOB or NULL keeps its kind, so that the row's place in
// SQLite's order is known exactly.
class EinsatzListe {
public:
    // How SQLite holds a date, in the order SQLite sorts the kinds.
    enum class Kind : std::uint8_t { null, integer, real, text, blob };

    std::size_t size() const noexcept { return rows_.size(); }
    bool empty() const noexcept { return rows_.empty(); }

    std::int64_t id(std::size_t row) const { return rows_[row].id; }
    // The hours as they count, and what the row holds there.
    double stunden(std::size_t row) const { return rows_[row].stunden; }
    core::HoursKind hours_kind(std::size_t row) const { return rows_[row].hours_kind(); }
    Kind kind(std::size_t row) const { return rows_[row].kind(); }
    std::int64_t datum_integer(std::size_t row) const { return rows_[row].number.integer; }
    double datum_real(std::size_t row) const { return rows_[row].number.real; }
    // The date as it is shown: the stored text (or BLOB's bytes), the
    // number's decimal text, or nothing for NULL.
    std::string_view datum_text(std::size_t row) const;
    std::string_view taetigkeit(std::size_t row) const;
    // The whole entry, as list_entries gives it; throws std::out_of_range.
    core::Arbeitseinsatz at(std::size_t row) const;

    // Adds a row at the end; the texts are copied.
    void add(std::int64_t id, const core::Datum& datum, std::string_view taetigkeit, double stunden,
             core::HoursKind hours_kind = core::HoursKind::number);
    // A date given as bytes is a text, or a BLOB or NULL (no bytes) as `kind` says.
    void add(std::int64_t id, std::string_view datum, std::string_view taetigkeit, double stunden,
             Kind kind = Kind::text, core::HoursKind hours_kind = core::HoursKind::number);
    // Moves row `row` of `from` to position `at` of this list (0..size()).
    void insert(std::size_t at, const EinsatzListe& from, std::size_t row);
    void erase(std::size_t row);
    // Drops the rows from `size` on.
    void resize_down(std::size_t size);
    // The row with this id, or size() when there is none; linear.
    std::size_t find(std::int64_t id) const;

    // Whether row `a` of this list comes before row `b` of `other` in the
    // list's order, newest date first: datum descending as SQLite orders
    // values (NULL, then numbers, then texts bytewise, then BLOBs), then id
    // descending. Texts and BLOBs of more than 256 bytes are ordered by their
    // first 256 bytes, as the indexes hold them (store/datum_key.h).
    bool before(std::size_t a, const EinsatzListe& other, std::size_t b) const;
    // The first position whose row comes after row `row` of `other`: where
    // that row belongs in this list, which is in the list's order.
    std::size_t place_of(const EinsatzListe& other, std::size_t row) const;

    // Empties the list and keeps its memory for the next rows.
    void clear() noexcept;
    // Gives back memory kept beyond twice what the rows use.
    void trim();

private:
    struct Row {
        std::int64_t id;
        double stunden;
        union {
            std::int64_t integer;
            double real;
        } number; // set for an integer or a real date
        // Where the texts are: the buffer's index times 2^32, plus the
        // offset in it times 32, plus the hours' kind times 8, plus the
        // date's kind.
        std::uint64_t place_kind;
        std::uint32_t datum_size; // SQLite keeps no text of 2^32 bytes or more
        std::uint32_t taetigkeit_size;

        Kind kind() const { return static_cast<Kind>(place_kind & 7); }
        core::HoursKind hours_kind() const { return static_cast<core::HoursKind>((place_kind >> 3) & 3); }
        std::uint64_t place() const { return place_kind >> 5; }
        void set_place(std::uint64_t place) { place_kind = (place << 5) | (place_kind & 31); }
    };
    // A buffer of texts, which is never grown: a full one is left as it is.
    struct Buffer {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        std::size_t limit = 0;
    };
    Row make_row(std::int64_t id, Kind kind, std::string_view datum, std::string_view taetigkeit,
                 double stunden, core::HoursKind hours_kind);
    // Copies both texts side by side into a buffer and returns their place.
    std::uint64_t add_texts(std::string_view datum, std::string_view taetigkeit);
    // Where the row's texts begin in `buffers`; nullptr for none.
    static const char* texts(const std::vector<Buffer>& buffers, const Row& row);
    void compact();

    std::deque<Row> rows_;
    std::vector<Buffer> buffers_;
    std::size_t current_ = 0;    // the buffer new texts go into first
    std::size_t text_bytes_ = 0; // bytes of the buffers in use
    std::size_t garbage_ = 0;    // bytes of them that no row refers to
};

// A value as a read stands on it, with its storage class and without a copy:
// the bytes are SQLite's own, valid only during the call that hands them over.
struct ValueView {
    EinsatzListe::Kind kind = EinsatzListe::Kind::null;
    std::int64_t integer = 0; // an INTEGER's value
    double real = 0.0;        // a REAL's value
    std::string_view bytes;   // a TEXT's or a BLOB's bytes
};

// One entry as a read stands on it.
struct EntryView {
    std::int64_t id = 0;
    ValueView datum;
    ValueView taetigkeit;
    ValueView stunden;
};

// Whether a stored date is a text YYYY-MM-DD naming a real day: the only
// date a statement prints.
bool is_plain_day(const ValueView& datum);
// Whether stored hours are a plain finite number (an INTEGER, or a REAL that
// is finite): the only hours a statement prints.
bool is_plain_hours(const ValueView& stunden);

// A copy of an entry as a read stands on it.
core::StoredEntry stored_entry(const EntryView& entry);
// A value as a read stands on it, copied into a value of its own.
core::Value stored_value(const ValueView& view);

// What a checked write found.
enum class Checked {
    written, // the row held what was expected; it now holds what was wanted
    changed, // the row holds something else: nothing written
    gone,    // there is no row with that id any more: nothing written
};

// What a checked update found, and the entry before and after: `before`
// is what the row holds now (nullopt: gone), `after` set once written.
struct CheckedChange {
    Checked checked = Checked::gone;
    core::StoredChange change;
};

// The store bound to one database path. The path is resolved by SQLite each
// time a connection opens, so the default DB_NAME follows the working
// directory. Nothing is kept open between calls, unless the store is told to
// keep its connection.
class Store {
public:
    explicit Store(std::string path = DB_NAME,
                   std::chrono::milliseconds busy_timeout = default_busy_timeout);

    // From now on this store and every copy made of it from now on work
    // through one connection, opened here and closed with the last copy; its
    // own changes then do not count as changes from elsewhere (Snapshot's
    // data_version). No transaction stays open between operations, so other
    // programs read and write the file as before. When the file is removed
    // or another file takes its name, the next operation opens the path
    // afresh, as a store without a kept connection would. For one thread
    // only.
    void keep_connection();
    bool keeps_connection() const noexcept { return kept_ != nullptr; }

    // A read of several operations that all see one state of the file: a
    // read transaction on the kept connection from construction to
    // destruction. While it lives, other programs can still read, but in
    // SQLite's rollback journal mode their commits wait for its end: keep it
    // short, and write nothing while it lives (a write throws). Throws
    // std::logic_error on a store that keeps no connection.
    class Snapshot {
    public:
        explicit Snapshot(const Store& store);
        ~Snapshot();
        Snapshot(const Snapshot&) = delete;
        Snapshot& operator=(const Snapshot&) = delete;
        // SQLite's data_version of the kept connection in this state: it
        // differs from an earlier reading exactly when another connection
        // (another window, another program) committed a change in between,
        // or the path was opened afresh.
        std::int64_t data_version() const noexcept { return version_; }

    private:
        sql::Connection& db_;
        std::int64_t version_ = 0;
    };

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
    // The entries of one month or year (all entries without one), newest
    // first: by date, and among equal dates the newest entry (highest id)
    // first. A few searches in the index, however many entries there are.
    std::vector<core::Arbeitseinsatz>
    list_entries(const std::optional<core::MonthSpan>& span = {}) const;
    // The same rows in the same order, held compactly for a long list, in
    // `rows`, which is emptied first and keeps its capacity: a list read
    // again and again allocates only when it grows.
    // On a failure `rows` holds the rows read so far.
    void list_entries_into(EinsatzListe& rows,
                           const std::optional<core::MonthSpan>& span = {}) const;
    // The entries of one month oldest first: by date, and among equal dates
    // in the order they were entered (lowest id first).
    std::vector<core::MonatsEintrag> month_entries(const core::Monat& monat) const;
    // Every month in which month_entries finds at least one entry, newest
    // first. A few searches in the index per month, not a read of every row.
    std::vector<core::Monat> months_with_entries() const;
    // `months`, as months_with_entries gave them before `change`, brought up
    // to date after it: the months of the entry's date before and after are
    // asked again, the others kept. Newest first. A few searches in the index.
    std::vector<core::Monat> months_after_change(const std::vector<core::Monat>& months,
                                                 const core::StoredChange& change) const;

    // The entries of one month or year (every entry without one), oldest
    // first (by date as SQLite orders dates, then by id), handed to
    // `on_entry` one at a time while the read stands on it: nothing is held.
    void stream_entries(const std::optional<core::MonthSpan>& span,
                        const std::function<void(const EntryView&)>& on_entry) const;
    // The entries of `months`, month by month in the order given, each
    // month's oldest first as month_entries reads them, with the index of
    // their month in `months`. All months are read from one state of the file.
    void stream_months(const std::vector<core::Monat>& months,
                       const std::function<void(std::size_t, const EntryView&)>& on_entry) const;

    // The entries whose date no statement prints: anything but a text
    // YYYY-MM-DD that names a real day. Read through an index that holds only
    // them, so each costs as many steps as there are such entries, whatever
    // the size of the file (a file without that index, which a read-only file
    // may be, is read whole).
    bool has_invalid_dates() const;
    std::size_t count_invalid_dates() const;
    // Them in the list's order, newest first, in `rows` (emptied first).
    void list_invalid_dates_into(EinsatzListe& rows) const;
    // Each, oldest first, with the month SQLite places it in (none for a date
    // in no month).
    void stream_invalid_dates(
        const std::function<void(const EntryView&, const std::optional<core::Monat>&)>& on_entry) const;

    // The list of every entry a page at a time: appends to `rows` up to
    // `count` entries that follow its last row in the list's order (newest
    // date first, then the highest id), from the top when `rows` is empty.
    // Each page is a search in the index on the date, so reading a page costs
    // the same wherever it lies. Returns the number of rows appended.
    std::size_t list_page_into(EinsatzListe& rows, std::size_t count) const;
    // Appends entry `id` to `rows` when it exists and, given months, belongs
    // to one of them. Returns whether it was appended.
    bool read_entry_into(EinsatzListe& rows, std::int64_t id,
                         const std::optional<core::MonthSpan>& span = {}) const;
    // The exact sum of every entry's hours.
    core::ExactSum total_hours() const;

    // Exact writes, for changes that must be taken back and made again. Each
    // runs as one immediate transaction: it waits for the write lock at
    // most the busy timeout, and nothing can change between what it reads
    // and what it writes.
    //
    // The entry with `id` exactly as its row holds it; nullopt when there is
    // no such row.
    std::optional<core::StoredEntry> stored_entry(std::int64_t id) const;
    // insert_entry, update_entry and delete_entry, each returning the entry
    // before and after as stored (the store's types may differ from the
    // values given: a date text that reads as a number is stored as one).
    // change_entry and remove_entry return nullopt when no entry has `id`.
    core::StoredChange add_entry(std::string_view datum, std::string_view taetigkeit,
                           double stunden) const;
    std::optional<core::StoredChange> change_entry(std::int64_t id, std::string_view datum,
                                             std::string_view taetigkeit, double stunden) const;
    // change_entry for an entry loaded earlier: writes only when the row
    // still holds exactly `loaded`, so that a change made elsewhere since it
    // was loaded is never overwritten.
    CheckedChange change_entry_if(const core::StoredEntry& loaded, std::string_view datum,
                                  std::string_view taetigkeit, double stunden) const;
    std::optional<core::StoredChange> remove_entry(std::int64_t id) const;
    // Compare-and-set on the entry `change.id`: when it holds exactly
    // `change.before` (nullopt: there is no such row), it is made to hold
    // exactly `change.after` (nullopt: the row is removed), types included;
    // a row that comes back keeps its id. Otherwise nothing is written.
    Checked apply_change(const core::StoredChange& change) const;

    const std::string& path() const noexcept { return path_; }

private:
    // The connection an operation works through: the kept one, or its own
    // (store/rows.h).
    class Link;
    // The kept connection, and how often the path was opened afresh.
    struct Kept;
    // The kept connection, opened afresh first when its file was removed or
    // renamed and no transaction is open.
    sql::Connection& kept_connection() const;

    // The rows of `span` (every row without one) in (datum, id) order.
    template <typename OnRow>
    void read_entries(const std::optional<core::MonthSpan>& span, bool descending,
                      OnRow&& on_row) const;

    std::string path_;
    int busy_timeout_ms_;
    std::shared_ptr<Kept> kept_;
};

// The operations on DB_NAME in the working directory.
void init_db();
std::string get_setting(std::string_view key, std::string_view fallback = {});
void save_profile(std::string_view name, std::string_view verein);
void insert_entry(std::string_view datum, std::string_view taetigkeit, double stunden);
std::int64_t update_entry(std::int64_t id, std::string_view datum, std::string_view taetigkeit,
                          double stunden);
void delete_entry(std::int64_t id);
std::vector<core::Arbeitseinsatz> list_entries(const std::optional<core::MonthSpan>& monat = {});
std::vector<core::MonatsEintrag> month_entries(const core::Monat& monat);

} // namespace store
