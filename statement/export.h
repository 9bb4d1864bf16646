// The exports: a month's statement, a year's statement and a period's CSV
// file. Each reads the profile and the entries from a store and writes its
// file into <folder>/<year>/; the PDFs are then opened in a document viewer.
// The store, the statements' folder, the logo and the viewer are handed in;
// the program hands in the real ones.
#pragma once

#include "core/monat.h"
#include "store/store.h"

#include <QString>
#include <functional>
#include <optional>

namespace statement {

struct ExportResult {
    bool success;
    QString text; // the written file's full path, or the message for the user
};

// The program a statement was opened in.
enum class Viewer {
    none,    // none could be started
    okular,  // okular
    desktop, // the desktop's default program for PDF files
};

// Starts a document viewer on a written statement, without waiting for it.
class ViewerLauncher {
public:
    virtual ~ViewerLauncher() = default;
    // Which viewer was started; none when no viewer could be.
    virtual Viewer open(const QString& absolute_path) = 0;
};

// okular, looked up in the executable search path, as the program always
// opened its statements; where okular cannot be started, the desktop's
// default program for PDF files (QDesktopServices, that is xdg-open). Both
// ways of starting can be handed in.
class SystemViewer : public ViewerLauncher {
public:
    // Starts a program on the file; false when it cannot be started.
    using Start = std::function<bool(const QString& absolute_path)>;
    static bool start_okular(const QString& absolute_path);
    static bool open_on_desktop(const QString& absolute_path);

    explicit SystemViewer(Start okular = start_okular, Start desktop = open_on_desktop);
    Viewer open(const QString& absolute_path) override;

private:
    Start okular_;
    Start desktop_;
};

// What one export works with, borrowed from the caller for the call.
struct ExportSeams {
    const store::Store& store;
    QString folder; // the statements' folder (one folder per year in it); empty for none
    QString logo; // the logo's path, tested at every export; empty for none
    ViewerLauncher& viewer;
    // No clock: the PDF writer dates the document from the system clock
    // itself, and the XMP dates must agree with it.
};

// The folder for a year's statements: `folder` + "/" + `jahr`.
QString statement_dir(const QString& folder, int jahr);

// The longest file name the exports write, in UTF-8 bytes: the file systems'
// 255 less the 7 that QSaveFile appends for its temporary file beside it, so
// that a file of this length can be written again.
inline constexpr qsizetype max_file_name_bytes = 248;

// `prefix` + the name + `extension`, where the name is `user` with every
// blank, "/" and control character (tab, line break, NUL, ...) replaced by
// "_", cut at a grapheme boundary (never inside a combining sequence or an
// emoji) so that the whole stays within max_file_name_bytes.
QString file_name(const QString& prefix, const QString& user, const QString& extension);

// "Abrechnung_<jahr>_<MM>_<name>.pdf".
QString statement_file_name(const QString& user, int monat, int jahr);

// "Jahresnachweis_<jahr>_<name>.pdf".
QString year_statement_file_name(const QString& user, int jahr);

// "Einsaetze_<jahr>_<MM>_<name>.csv" for a month, "Einsaetze_<jahr>_<name>.csv"
// for a year, "Einsaetze_alle_<name>.csv" for all entries.
QString csv_file_name(const QString& user, const std::optional<core::MonthSpan>& span);

// Exports the statement of `monat` (1..12) of `jahr`. Returns {false,
// "Keine Daten gefunden."} when the month has no entries and {true, path}
// once the statement is written. A viewer that cannot be started is logged,
// not an error (the seams' viewer tells its caller which one started). Every other failure throws StatementError whose message says
// why in German (the date that cannot be printed, the folder that cannot be
// made, the disk, the database) and leaves no new statement file behind.
ExportResult erstelle_und_oeffne_pdf(const ExportSeams& seams, int monat, int jahr);

// The same for the year's statement of `jahr`: "Jahresnachweis_<jahr>_<name>.pdf"
// in the year's folder; {false, "Keine Daten gefunden."} for a year without
// entries.
ExportResult erstelle_jahresnachweis(const ExportSeams& seams, int jahr);

// The entries of a month or a year, or all entries for nullopt, as CSV
// (csv_file_name) in the folder of their year, or of `jahr` for all
// entries. Not opened in the viewer. {false, "Keine Daten gefunden."} when
// there are no entries; failures throw as above.
ExportResult exportiere_csv(const ExportSeams& seams, const std::optional<core::MonthSpan>& span,
                            int jahr);

} // namespace statement
