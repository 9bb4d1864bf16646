// An entry of the work log as a plain value: as the list and the statement
// read it, and exactly as its row holds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace core {

// `datum` as SQLite hands it back under NUMERIC affinity: text in the
// ordinary case, an integer or a real when the typed text read as a number.
using Datum = std::variant<std::string, std::int64_t, double>;

// What a row's hours value is. Only a number is written by this program;
// another program may leave anything in the column.
enum class HoursKind : std::uint8_t {
    number, // an INTEGER or REAL
    text,   // a text that reads as a number as the form reads typed hours ("1,5")
    none,   // NULL, a BLOB or a text that is no number
};

// The hours a stored value counts as in every list, total and statement: a
// number as itself, a text that reads as one (parse_hours) as that number,
// anything else as 0. The stored value stays as it is.
struct CountedHours {
    double value = 0.0;
    HoursKind kind = HoursKind::number;
};
// The hours a stored text counts as.
CountedHours counted_hours_of_text(std::string_view text);

struct Arbeitseinsatz {
    std::int64_t id = 0;
    Datum datum;
    std::string taetigkeit;
    double stunden = 0.0; // as it counts (CountedHours)
    HoursKind hours_kind = HoursKind::number;
};

// One row of a month's statement, oldest first.
struct MonatsEintrag {
    Datum datum;
    std::string taetigkeit;
    double stunden = 0.0; // as it counts (CountedHours)
    HoursKind hours_kind = HoursKind::number;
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

// The hours `value` counts as.
CountedHours counted_hours(const Value& value);

// `value` as a text, without a copy where it is one: a text or a BLOB by its
// bytes, a number by its decimal form (a REAL as the shortest text that reads
// back the same), made in `number`; NULL as "".
std::string_view value_text(const Value& value, std::string& number);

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

} // namespace core
