// The statement's content and its drawing: plain functions between the
// entries and the PDF, each callable on its own.
#pragma once

#include "statement/layout.h"
#include "store/store.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QIODevice>
#include <QImage>
#include <QString>
#include <array>
#include <map>
#include <utility>
#include <vector>

class QPaintDevice;

namespace statement {

struct StatementRow {
    QString datum; // DD.MM.YYYY
    QString taetigkeit;
    QString stunden; // two decimals
};

struct StatementContent {
    QString user;
    QString verein;
    QString heading; // "Abrechnung für <Monat> <Jahr>"
    std::vector<StatementRow> rows;
    QString gesamtzeit; // the unrounded sum, written with two decimals
};

// The texts of a statement. Throws StatementError for a month outside 1..12,
// a date that is no real YYYY-MM-DD day, or hours that are no finite number.
StatementContent compose_statement(const QString& user, const QString& verein, int monat, int jahr,
                                   const std::vector<store::MonatsEintrag>& entries);

inline constexpr double logo_size = 50.0; // points, square

// The page blocks: header table (70 + 450 pt), 20 pt, month heading, 15 pt,
// entry table (90 + 360 + 70 pt) with its header row and the total row.
std::vector<layout::Block> statement_blocks(const StatementContent& content, bool with_logo);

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

// Writes the statement as a PDF/A-1b document on A4 pages to `device`, dated
// now. Throws StatementError when the document cannot be written.
void paint_statement(QIODevice& device, const StatementContent& content, const QImage& logo);

} // namespace statement
