// The statements' content and its drawing: the German dates and month names,
// the texts of a monthly and of a year's statement, their page blocks and the
// PDF they are painted into. Plain functions between the entries and the PDF,
// each callable on its own; nothing here touches the file system.
#pragma once

#include "statement/layout.h"
#include "store/store.h"

#include <QByteArray>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QString>
#include <array>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QPaintDevice;

namespace statement {

// The month's name from core::monate_de; month 1..12.
QString monats_name(int monat);

// A statement that cannot be made or written. The message is one German
// sentence for the user that says why: the date that cannot be printed, the
// folder that cannot be made, the disk that is full.
class StatementError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// YYYY-MM-DD naming a real Gregorian day -> DD.MM.YYYY. Anything else (a time
// of day, a blank, 2025-02-30) throws StatementError naming the date.
std::string de_datum(std::string_view datum);

// The same for a stored date; a stored number is never a day and throws.
std::string de_datum_eintrag(const core::Datum& datum);

// The longest activity a statement prints, in characters: a longer one is cut
// at a grapheme boundary before this many and ends in "…". A row of this
// length fills about seven pages; the bound keeps the time and memory of a
// statement proportional to what it prints, whatever an entry holds.
inline constexpr qsizetype max_printed_taetigkeit = 30000;

// The activity as a statement prints it: whole up to max_printed_taetigkeit
// characters, else cut (at a grapheme boundary) and ended by "…". Reads only
// a bounded prefix of `taetigkeit`.
QString printed_taetigkeit(std::string_view taetigkeit);

struct StatementRow {
    QString datum; // DD.MM.YYYY
    QString taetigkeit;
    QString stunden; // two decimals
};

// One line of the note that names an entry a statement leaves out: its
// date, activity and hours as stored, and why it cannot be printed:
// "„2026-02-30“ · Rasen mähen · 2.00 Std.: kein gültiges Datum".
QString left_out_line(const core::StoredEntry& entry);

// The note's heading.
inline constexpr const char* left_out_heading =
    "Nicht enthalten (Datum oder Stunden nicht druckbar, im Einsatzbuch zu berichtigen):";

// The monthly statement's texts.
struct StatementContent {
    QString user;
    QString verein;
    QString heading; // "Abrechnung für <Monat> <Jahr>"
    std::vector<StatementRow> rows;
    QString gesamtzeit; // the exact sum, written with two decimals
    std::vector<QString> left_out; // left_out_line of each entry left out
};

// The texts of a statement. Throws StatementError for a month outside 1..12,
// a date that is no real YYYY-MM-DD day, hours that are no finite number or
// a total beyond the range of a double. `left_out` are the month's entries
// that cannot be printed, named in the note.
StatementContent compose_statement(const QString& user, const QString& verein, core::Monat monat,
                                   const std::vector<core::MonatsEintrag>& entries,
                                   const std::vector<core::StoredEntry>& left_out = {});

// One month's entries of a year, as the store's month filter selects them.
struct MonatsEintraege {
    int monat = 1; // 1..12
    std::vector<core::MonatsEintrag> entries;
};

// A month's line of the year's overview.
struct MonthSummary {
    QString monats_name;
    QString eintraege; // the number of entries
    QString stunden;   // the month's exact sum, two decimals
};

// A month's entries on the year's statement, as on the monthly statement.
struct MonthSection {
    QString heading; // "<Monat> <Jahr>"
    std::vector<StatementRow> rows;
    QString total_label; // "Summe <Monat>"
    QString gesamtzeit;
};

// The year's statement's texts.
struct YearStatementContent {
    QString user;
    QString verein;
    QString heading; // "Stundennachweis <Jahr>"
    std::vector<MonthSummary> months;
    QString eintraege;  // all entries of the year
    QString gesamtzeit; // the year's exact sum
    std::vector<MonthSection> sections;
    std::vector<QString> left_out; // left_out_line of each entry left out
};

// The texts of a year's statement from the months that have entries, in
// calendar order (months without entries are left out). Throws as
// compose_statement, also for a month given twice or out of order.
YearStatementContent compose_year_statement(const QString& user, const QString& verein, int jahr,
                                            const std::vector<MonatsEintraege>& months,
                                            const std::vector<core::StoredEntry>& left_out = {});

inline constexpr double logo_size = 50.0; // points, square

// The page blocks: header table (70 + 450 pt), 20 pt, month heading, 15 pt,
// entry table (90 + 360 + 70 pt) with its header row and the total row; then,
// when entries were left out, 15 pt and the note.
std::vector<layout::Block> statement_blocks(const StatementContent& content, bool with_logo);

// The same header and heading, the overview table (month, entries, hours and
// the year's total), then per month a heading and its entry table.
std::vector<layout::Block> year_statement_blocks(const YearStatementContent& content,
                                                 bool with_logo);

// The logo drawn onto white, without an alpha channel (PDF/A-1 has none).
QImage flatten_logo(const QImage& image);

// The Helvetica family (Nimbus Sans on Debian) in the statement's styles.
QFont statement_font(layout::FontRole role);

// Measures with Qt's fonts on a paint device; results in points.
class QtMeasure : public layout::TextMeasure {
public:
    explicit QtMeasure(QPaintDevice* device);
    double ascent(layout::FontRole role) const override;
    double line_height(layout::FontRole role) const override;
    double width(layout::FontRole role, const QString& text) const override;
    std::vector<Line> wrap(layout::FontRole role, const QString& text, double width) const override;
    const QFont& font(layout::FontRole role) const;

private:
    std::vector<Line> wrap_anew(layout::FontRole role, const QString& text, double width) const;

    QPaintDevice* device_;
    double scale_; // device units per point
    std::array<QFont, layout::font_role_count> fonts_;
    std::vector<QFontMetricsF> metrics_;
    std::array<double, layout::font_role_count> ascent_{};
    std::array<double, layout::font_role_count> line_height_{};
    // Lines already wrapped, by role and width, then by text: a month's
    // entries repeat their activities.
    mutable std::map<std::pair<std::size_t, double>, QHash<QString, std::vector<Line>>> wrapped_;
};

// A document ready to paint: its title and author for the metadata and the
// blocks of its pages.
struct PdfDocument {
    QString title;
    QString author;
    std::vector<layout::Block> blocks;
};

// The document as PDF/A-1b on A4 pages, dated now, with `logo` drawn into
// the blocks' image boxes. Throws StatementError when Qt cannot paint it.
QByteArray pdf_bytes(const PdfDocument& document, const QImage& logo);

} // namespace statement
