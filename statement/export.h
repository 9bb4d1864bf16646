// The export of one month's statement: reads the profile and the month's
// entries from a store, writes the statement into <folder>/<year>/ and opens
// it in a document viewer. The store, the statements' folder and the viewer
// are handed in; the program hands in the real ones.
#pragma once

#include "store/store.h"

#include <QString>

namespace statement {

struct ExportErgebnis {
    bool erfolg;
    QString text; // the written file's full path, or the message for the user
};

// Starts the document viewer on a written statement, without waiting for it.
class ViewerLauncher {
public:
    virtual ~ViewerLauncher() = default;
    // False when the viewer cannot be started.
    virtual bool open(const QString& absolute_path) = 0;
};

// okular, looked up in the executable search path.
class OkularLauncher : public ViewerLauncher {
public:
    bool open(const QString& absolute_path) override;
};

// What one export works with, borrowed from the caller for the call.
struct ExportSeams {
    const store::Store& store;
    QString folder; // the statements' folder (one folder per year in it); empty when there is none
    ViewerLauncher& viewer;
    // No clock: the PDF writer dates the document from the system clock
    // itself, and the XMP dates must agree with it.
};

// The folder for a year's statements: `folder` + "/" + `jahr`.
QString statement_dir(const QString& folder, int jahr);

// The longest file name a file system takes, in bytes.
inline constexpr qsizetype max_file_name_bytes = 255;

// The statement's file name: "Abrechnung_<jahr>_<MM>_<user>.pdf", every blank
// in the name replaced by "_"; so are "/" and NUL, which cannot stand in a
// file name and would otherwise lead out of the year folder. A name too long
// for max_file_name_bytes in UTF-8 is cut at a character's end.
QString statement_file_name(const QString& user, int monat, int jahr);

// Exports the statement of `monat` (1..12) of `jahr`. Returns {false,
// "Keine Daten gefunden."} when the month has no entries and {true, path}
// once the statement is written. A viewer that cannot be started is logged,
// not an error. Every other failure throws (store::StoreError,
// statement::StatementError; no statements' folder is a folder that cannot
// be made) and leaves no new statement file behind.
ExportErgebnis erstelle_und_oeffne_pdf(const ExportSeams& seams, int monat, int jahr);

} // namespace statement
