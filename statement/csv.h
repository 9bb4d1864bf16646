// The entries as CSV for German spreadsheet programs: UTF-8 with a byte
// order mark, ';' between fields, CRLF line ends, hours with a decimal comma.
#pragma once

#include "store/store.h"

#include <string>
#include <string_view>

namespace statement {

// One text cell: quoted by RFC 4180 when it holds ';', '"', CR or LF, and
// prefixed by "'" when it begins with '=', '+', '-', '@', a tab or CR, so
// that no spreadsheet takes it for a formula.
std::string csv_text_cell(std::string_view text);

// Hours with a decimal comma and two decimals, rounded as everywhere
// ("-1,50", "0,00"); empty for hours that are no number.
std::string csv_hours_cell(double stunden);

// The whole file: the byte order mark, the header row "Datum;Tätigkeit;Stunden"
// and one row per entry (the date as stored, the activity, the hours), oldest
// first: `rows` as the store lists them, newest first, read from the end.
std::string csv_bytes(const store::EinsatzListe& rows);

} // namespace statement
