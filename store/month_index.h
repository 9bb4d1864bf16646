// Finding a month's rows through the index on the date's key instead of running
// strftime over every row.
//
// A row belongs to a month when SQLite's strftime('%Y-%m', datum) names it.
// The index sorts numbers before texts before blobs, numbers by value and
// texts and blobs byte by byte, so the rows strftime can place in one month
// lie in a few short stretches of it:
//
// - a date written YYYY-MM-DD (a leading '-' for years before the common
//   era): its month as written, or the month before or after when a time
//   zone (at most 14:59 hours) or, in SQLite versions that carry it over, a
//   day past the month's end (at most the 31st) moves it. Only the last days
//   (28 to 31) of the month before reach forward and only the 1st of the
//   month after reaches back;
// - a time of day alone (HH:MM..., hours 00 to 24): 1 January 2000, moved by
//   its time zone at most into December 1999;
// - the word now in any case of its letters: the current month;
// - a number: a Julian day, in the month of that day;
// - a blob: read as the text of its bytes, so the same stretches again
//   among the blobs.
//
// strftime itself is then asked about the few rows in these stretches, so
// the result is exactly its answer. Reading the stretches in the index's
// order, each in that order, gives the rows sorted by (datum, id).
#pragma once

#include "core/monat.h"
#include "store/datum_key.h"
#include "store/sqlite.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store::month_index {

// The index holds each date's key (store/datum_key.h), which sorts as the
// date does against the short bounds of every stretch below.
inline constexpr const char* name = "arbeitseinsaetze_datumsanfang";
inline constexpr const char* create =
    "CREATE INDEX IF NOT EXISTS arbeitseinsaetze_datumsanfang ON arbeitseinsaetze"
    " (" EINSATZBUCH_DATUM_KEY ")";
inline constexpr const char* exists =
    "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'arbeitseinsaetze_datumsanfang'";
// The index that earlier versions made on the date itself, which this one
// replaces.
inline constexpr const char* replaced = "arbeitseinsaetze_datum";

// The columns every read of entries selects, in this order.
inline constexpr const char* select_entries =
    "SELECT id, datum, taetigkeit, stunden FROM arbeitseinsaetze";
// One stretch lo <= date < hi; ?3 and ?4 are the first and the last month
// as strftime writes them.
inline constexpr const char* where_stretch =
    " INDEXED BY arbeitseinsaetze_datumsanfang"
    " WHERE " EINSATZBUCH_DATUM_KEY " >= ?1 AND " EINSATZBUCH_DATUM_KEY " < ?2"
    " AND strftime('%Y-%m', datum) BETWEEN ?3 AND ?4";
// The word now in every case of its letters, as text and as blob.
inline constexpr const char* where_now_text =
    " INDEXED BY arbeitseinsaetze_datumsanfang"
    " WHERE " EINSATZBUCH_DATUM_KEY " IN ('NOW', 'NOw', 'NoW', 'Now', 'nOW', 'nOw', 'noW', 'now')"
    " AND strftime('%Y-%m', datum) BETWEEN ?3 AND ?4";
inline constexpr const char* where_now_blob =
    " INDEXED BY arbeitseinsaetze_datumsanfang"
    " WHERE " EINSATZBUCH_DATUM_KEY " IN (x'4E4F57', x'4E4F77', x'4E6F57', x'4E6F77',"
    " x'6E4F57', x'6E4F77', x'6E6F57', x'6E6F77')"
    " AND strftime('%Y-%m', datum) BETWEEN ?3 AND ?4";
// Without the index, or for months it cannot find: every row, as strftime
// reads it; ?1 and ?3 are the first and the last month, ?2 the year.
inline constexpr const char* where_scan =
    " WHERE strftime('%m', datum) BETWEEN ?1 AND ?3 AND strftime('%Y', datum) = ?2";
// The lists' order: by the date's key, then by id.
inline constexpr const char* order_ascending = " ORDER BY " EINSATZBUCH_DATUM_KEY " ASC, id ASC";
inline constexpr const char* order_descending = " ORDER BY " EINSATZBUCH_DATUM_KEY " DESC, id DESC";
// Every row after `select_entries`, sorted by SQLite rather than read
// through the index: the order of the key, but for long dates that share
// their first key_bytes bytes, which it orders by their whole date.
inline constexpr const char* sorted_ascending = " NOT INDEXED ORDER BY datum ASC, id ASC";
inline constexpr const char* sorted_descending = " NOT INDEXED ORDER BY datum DESC, id DESC";

// The list of every entry a page at a time, newest first, after `select_entries`;
// each ends in the number of rows wanted. The first page; after a NULL date,
// the rest of the NULLs below its id; after any other: the rest of its key
// below its id, the keys below it, then the NULLs.
inline constexpr const char* page_first =
    " ORDER BY " EINSATZBUCH_DATUM_KEY " DESC, id DESC LIMIT ?";
inline constexpr const char* page_null_below_id =
    " WHERE " EINSATZBUCH_DATUM_KEY " IS NULL AND id < ? ORDER BY id DESC LIMIT ?";
inline constexpr const char* page_key_below_id =
    " WHERE " EINSATZBUCH_DATUM_KEY " = ? AND id < ? ORDER BY id DESC LIMIT ?";
inline constexpr const char* page_below_key =
    " WHERE " EINSATZBUCH_DATUM_KEY " < ? ORDER BY " EINSATZBUCH_DATUM_KEY " DESC, id DESC LIMIT ?";
inline constexpr const char* page_null =
    " WHERE " EINSATZBUCH_DATUM_KEY " IS NULL ORDER BY id DESC LIMIT ?";

// Months the stretches find: a year of four digits (0000 to 9999) and
// months 1..12. strftime names no other month with a four-digit year.
bool indexable(const core::MonthSpan& span);

// Where to look for a month's rows: one stretch of the index, or the rows
// that hold the word now.
struct Probe {
    enum class Kind { numbers, texts, blobs, now_text, now_blob };
    Kind kind;
    double lo_number = 0.0; // numbers: lo <= datum < hi
    double hi_number = 0.0;
    std::string lo; // texts and blobs: the bytes of the bounds
    std::string hi;
};

// Every place that can hold a row of `span` (which must be indexable), in
// the index's ascending order; they do not overlap.
std::vector<Probe> probes(const core::MonthSpan& span);

// The three statements that ask the probes of a span of months: `head`
// (what to select), each kind of probe's WHERE, then `tail` (an order or a
// limit); ?3 and ?4 are the first and the last month.
class ProbeStatements {
public:
    // Where each kind of probe looks: the month index, which holds every
    // date's key, or (for `short_dates_only`) the index of the short dates
    // themselves, which answers strftime without a look at the rows.
    enum class Dates { all, short_dates_only };
    ProbeStatements(sql::Connection& db, std::string_view head, std::string_view tail,
                    Dates dates = Dates::all);
    // The months the next probes are asked for.
    void set_months(const core::MonthSpan& span);
    // The statement that asks `probe`, its bounds bound: step it, then reset it.
    sql::Statement& bound(const Probe& probe);

private:
    sql::Statement stretch_;
    sql::Statement now_text_;
    sql::Statement now_blob_;
};

// Whether a month has a row: one probe, stopping at the first row.
inline constexpr const char* exists_entry = "SELECT 1 FROM arbeitseinsaetze";
inline constexpr const char* first_row = " LIMIT 1";

// The dates of at most key_bytes bytes themselves, for the walk over the
// months: SQLite (3.40) reads a key named in a result column from the row,
// not from the index, and a walk through the keys would look up a row at
// each step. This index holds the date and answers the walk alone; the long
// dates it leaves out are read through the index of the dates no statement
// prints, which holds every one of them.
#define EINSATZBUCH_SHORT_DATE "length(CAST(datum AS BLOB)) <= " EINSATZBUCH_KEY_BYTES
inline constexpr const char* short_dates_name = "arbeitseinsaetze_kurze_daten";
inline constexpr const char* short_dates_create =
    "CREATE INDEX IF NOT EXISTS arbeitseinsaetze_kurze_daten ON arbeitseinsaetze (datum)"
    " WHERE " EINSATZBUCH_SHORT_DATE;
inline constexpr const char* short_dates_exists =
    "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'arbeitseinsaetze_kurze_daten'";

// The smallest short date at or after ?1, and strftime's month of it.
inline constexpr const char* next_value =
    "SELECT datum, strftime('%Y-%m', datum) FROM arbeitseinsaetze"
    " INDEXED BY arbeitseinsaetze_kurze_daten WHERE " EINSATZBUCH_SHORT_DATE " AND datum >= ?1"
    " ORDER BY datum LIMIT 1";

// The probes' WHEREs through the index of the short dates.
inline constexpr const char* short_stretch =
    " INDEXED BY arbeitseinsaetze_kurze_daten WHERE " EINSATZBUCH_SHORT_DATE
    " AND datum >= ?1 AND datum < ?2 AND strftime('%Y-%m', datum) BETWEEN ?3 AND ?4";
inline constexpr const char* short_now_text =
    " INDEXED BY arbeitseinsaetze_kurze_daten WHERE " EINSATZBUCH_SHORT_DATE
    " AND datum IN ('NOW', 'NOw', 'NoW', 'Now', 'nOW', 'nOw', 'noW', 'now')"
    " AND strftime('%Y-%m', datum) BETWEEN ?3 AND ?4";
inline constexpr const char* short_now_blob =
    " INDEXED BY arbeitseinsaetze_kurze_daten WHERE " EINSATZBUCH_SHORT_DATE
    " AND datum IN (x'4E4F57', x'4E4F77', x'4E6F57', x'4E6F77',"
    " x'6E4F57', x'6E4F77', x'6E6F57', x'6E6F77')"
    " AND strftime('%Y-%m', datum) BETWEEN ?3 AND ?4";
// Whether a long date falls into the months ?1 to ?2; `from_index` of
// store/invalid_dates.h comes between the two.
inline constexpr const char* long_date_in_months = "SELECT 1";
inline constexpr const char* long_date_in_months_where =
    " AND NOT " EINSATZBUCH_SHORT_DATE " AND strftime('%Y-%m', datum) BETWEEN ?1 AND ?2 LIMIT 1";

// The months strftime gives the long dates; each is a date no statement
// prints, so `from_index` of store/invalid_dates.h follows.
inline constexpr const char* long_date_months =
    "SELECT DISTINCT strftime('%Y-%m', datum)";
inline constexpr const char* long_dates_only =
    " AND NOT " EINSATZBUCH_SHORT_DATE;
#undef EINSATZBUCH_SHORT_DATE

// Without the index: strftime over every row.
inline constexpr const char* scan_months =
    "SELECT DISTINCT strftime('%Y-%m', datum) FROM arbeitseinsaetze";

// The Julian day at which the month begins.
double julian_day(const core::Monat& monat);

// A month as strftime('%Y-%m') writes it, when its year has four digits.
std::optional<core::Monat> read_month(std::string_view text);

// The months list walks the texts (and blobs) of the index from one written
// month to the next. After finding `value` it goes on by one of these steps.
struct Step {
    enum class Kind {
        month, // `value` begins with a written month, `text` ("2024-03", "-0000-03")
        jump,  // no written month begins before `text`: look there next
        done,  // no text after `value` begins with a written month
    };
    Kind kind;
    std::string text;
};
Step step_after(std::string_view value);

// The month a written month names ("-0001-12" is December of the year -1).
core::Monat written_month(std::string_view text);

// The first text after every text that begins with `prefix` (not empty, not
// ending in the byte 0xff).
std::string after_prefix(std::string prefix);

} // namespace store::month_index
