// An entry of the work log as a plain value: as the list and the statement
// read it, and exactly as its row holds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace core {

// `datum` as SQLite hands it back under NUMERIC affinity: text in the
// ordinary case, an integer or a real when the typed text read as a number.
using Datum = std::variant<std::string, std::int64_t, double>;

struct Arbeitseinsatz {
    std::int64_t id = 0;
    Datum datum;
    std::string taetigkeit;
    double stunden = 0.0; // NaN where the row holds NULL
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

} // namespace core
