// What the indexes on `datum` hold of a date, and the order the lists keep.
//
// A date is any value a file may hold: numbers, NULL, and texts and BLOBs of
// any length, older files' and other programs' among them. An index on the
// date itself would hold a date of megabytes in full, and every search that
// passes it, and every write beside it, would read all of it. So the indexes
// hold a bounded key instead:
//
// - a number, NULL, and a text or BLOB of at most key_bytes bytes: the date
//   itself;
// - a longer text or BLOB: its first key_bytes bytes and a '~' after them,
//   of the same kind (text or BLOB).
//
// The key sorts as the date does against every date of at most key_bytes
// bytes: the comparison is settled within the shorter one's bytes, or the
// shorter one is a beginning of the longer one, and the '~' keeps a long
// date after a short date equal to its first key_bytes bytes. Only long
// dates that share their first key_bytes bytes share a key; the lists and
// views order them, as any equal dates, by id. (A read of every row, which
// SQLite sorts without the index, orders them by their whole date.)
//
// A query names the key as KEY_EXPRESSION (word for word, so that SQLite
// finds the index) wherever it compares or orders dates, and asks the date
// itself only of the few rows it selects.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace store::datum_key {

#define EINSATZBUCH_KEY_BYTES "256"
inline constexpr std::size_t key_bytes = 256;

#define EINSATZBUCH_DATUM_KEY                                                                      \
    "(CASE WHEN length(CAST(datum AS BLOB)) <= " EINSATZBUCH_KEY_BYTES " THEN datum"               \
    " WHEN typeof(datum) = 'blob'"                                                                 \
    " THEN CAST(substr(datum, 1, " EINSATZBUCH_KEY_BYTES ") || '~' AS BLOB)"                       \
    " ELSE substr(CAST(datum AS BLOB), 1, " EINSATZBUCH_KEY_BYTES ") || '~' END)"

inline constexpr const char* expression = EINSATZBUCH_DATUM_KEY;

// The key of a text's or a BLOB's bytes, of the same kind as the date.
inline std::string_view of(std::string_view bytes, std::string& buffer) {
    if (bytes.size() <= key_bytes)
        return bytes;
    buffer.assign(bytes.substr(0, key_bytes));
    buffer += '~';
    return buffer;
}

} // namespace store::datum_key
