// The entries whose date no statement can print, found through an index that
// holds only them.
//
// A statement prints a date that is a text YYYY-MM-DD naming a real day.
// SQLite's date() writes every day it reads as YYYY-MM-DD (years before the
// common era with a leading '-', eleven characters), and with a modifier it
// carries a day past the month's end over into the next month ("2026-02-30"
// becomes "2026-03-02"). So a date is a plain day exactly when it is a text
// of ten characters that date(datum, '+0 days') gives back unchanged: a time
// of day, a day that does not exist, a blank, another form, a number, a BLOB
// or NULL never is. The length is asked first, so that date() never sees the
// word now, which would make it depend on the clock: SQLite refuses that
// inside an index, and the row could not be written.
//
// The index is partial: it holds only the rows whose date is no plain day, so
// whether there are any is one step into it, and reading them costs as many
// steps as there are, whatever the size of the table.
#pragma once

#include "store/datum_key.h"

namespace store::invalid_dates {

// It holds each such date's key (store/datum_key.h), as the month index does,
// and so lists them in the same order.
inline constexpr const char* name = "arbeitseinsaetze_ungueltige_daten";

// The rows the index holds. A query names the same expression to be allowed
// to use the index.
#define EINSATZBUCH_INVALID_DATE                                                                   \
    "CASE WHEN typeof(datum) <> 'text' OR length(datum) <> 10 THEN 1"                              \
    " ELSE date(datum, '+0 days') IS NOT datum END"

inline constexpr const char* condition = EINSATZBUCH_INVALID_DATE;

inline constexpr const char* create =
    "CREATE INDEX IF NOT EXISTS arbeitseinsaetze_ungueltige_daten"
    " ON arbeitseinsaetze (" EINSATZBUCH_DATUM_KEY ") WHERE " EINSATZBUCH_INVALID_DATE;
inline constexpr const char* exists = "SELECT 1 FROM sqlite_master WHERE type = 'index'"
                                      " AND name = 'arbeitseinsaetze_ungueltige_daten'";
// The index on the date itself that earlier versions made, which this one
// replaces.
inline constexpr const char* replaced = "arbeitseinsaetze_ohne_gueltiges_datum";

// The rows through the index, or without it (a file that could not be given
// the index: read-only) through a scan of the table.
inline constexpr const char* from_index =
    " FROM arbeitseinsaetze INDEXED BY arbeitseinsaetze_ungueltige_daten"
    " WHERE " EINSATZBUCH_INVALID_DATE;
inline constexpr const char* from_table = " FROM arbeitseinsaetze WHERE " EINSATZBUCH_INVALID_DATE;

#undef EINSATZBUCH_INVALID_DATE

} // namespace store::invalid_dates
