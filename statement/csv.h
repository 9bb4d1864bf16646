// The entries as CSV for German spreadsheet programs: UTF-8 with a byte order
// mark, ';' between fields, every field in double quotes (RFC 4180), CRLF
// line ends, hours with a decimal comma. Quoting every field keeps a comma,
// a tab or a semicolon inside its cell, so an import that splits at all three
// (LibreOffice's default) gives the same three columns as one that splits at
// ';' alone (a German Excel), with the hours as numbers in both.
//
// The file is always valid UTF-8, whatever the database holds: bytes that are
// no UTF-8 become U+FFFD, as the list shows them, and control characters
// (NUL and the like) become "_" as in file names. Tab, line feed and carriage
// return stay: inside quotes they are a cell's own text.
#pragma once

#include "store/store.h"

#include <QIODevice>
#include <QString>
#include <string>
#include <string_view>

namespace statement {

// One text cell: quoted, with '"' doubled, and a "'" after the opening quote
// when the text begins with '=', '+', '-', '@', a tab or CR, so that no
// spreadsheet takes it for a formula.
std::string csv_text_cell(std::string_view text);

// The hours cell: a number with a decimal comma and two decimals, rounded as
// everywhere ("-1,50", "0,00"); hours stored as anything else as the text
// the list shows for them (a text as it stands, NULL as nothing).
std::string csv_hours_cell(const store::ValueView& stunden);

// Writes a CSV file row by row through one buffer of buffer_bytes, handing
// it to `device` each time it fills: the rows need not be held anywhere.
class CsvWriter {
public:
    static constexpr std::size_t buffer_bytes = std::size_t{1} << 20;

    // Starts with the byte order mark and the header row
    // "Datum";"Tätigkeit";"Stunden". `filename` names the device in errors.
    CsvWriter(QIODevice& device, QString filename);

    // One entry: the date as the list shows it, the activity, the hours.
    void add(const store::EntryView& entry);
    // Rows added so far.
    std::size_t rows() const { return rows_; }
    // Hands the rest of the buffer to the device. Throws StatementError when
    // the device takes less than it is given.
    void finish();

private:
    void flush();

    QIODevice& device_;
    QString filename_;
    std::string buffer_;
    std::size_t rows_ = 0;
};

} // namespace statement
