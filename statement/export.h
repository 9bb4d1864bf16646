// The export of one month's statement: reads the profile and the month's
// entries from the database in the working directory, writes the statement
// into ~/Einsatzbelege/<year>/ and opens it in the document viewer okular.
#pragma once

#include <QString>

namespace statement {

struct ExportErgebnis {
    bool erfolg;
    QString text; // the written file's full path, or the message for the user
};

// The folder for a year's statements: `home` + "/Einsatzbelege/" + `jahr`.
QString statement_dir(const QString& home, int jahr);

// The statement's file name: "Abrechnung_<jahr>_<MM>_<user>.pdf", every blank
// in the name replaced by "_"; so are "/" and NUL, which cannot stand in a
// file name and would otherwise lead out of the year folder.
QString statement_file_name(const QString& user, int monat, int jahr);

// Exports the statement of `monat` (1..12) of `jahr`. Returns {false,
// "Keine Daten gefunden."} when the month has no entries and {true, path}
// once the statement is written. A missing viewer is logged, not an error.
// Every other failure throws (store::StoreError, statement::StatementError)
// and leaves no new statement file behind.
ExportErgebnis erstelle_und_oeffne_pdf(int monat, int jahr);

} // namespace statement
