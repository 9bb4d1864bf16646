// A small page layout layer for the statement: blocks (tables, vertical
// spaces) flow down A4 pages and come out as positioned drawing items in
// points. Nothing here paints; text is measured through TextMeasure, so the
// layout can be checked with a fake measure.
#pragma once

#include <QColor>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

namespace statement::layout {

// The text styles of a statement.
enum class FontRole { Cell, CellBold, Title, Club, Heading };
inline constexpr int font_role_count = 5;

class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    // Distance from a line's top to its baseline, in points.
    virtual double ascent(FontRole role) const = 0;
    // Distance from one line's top to the next, in points.
    virtual double line_height(FontRole role) const = 0;
    virtual double width(FontRole role, const QString& text) const = 0;
    struct Line {
        QString text;
        double width;
    };
    // Breaks `text` (holding no line break) into lines no wider than `width`,
    // at word boundaries where possible, anywhere else, each with its width.
    // Returns at least one line; an empty text gives one empty line.
    virtual std::vector<Line> wrap(FontRole role, const QString& text, double width) const = 0;
};

struct PageGeometry {
    double width = 595.2756;  // A4, 210 mm
    double height = 841.8898; // A4, 297 mm
    double top = 35.0;
    double bottom = 35.0;
    double left = (595.2756 - 520.0) / 2.0; // the 520 pt tables centred
};

struct Paragraph {
    FontRole role = FontRole::Cell;
    QString text; // a '\n' forces a line break
    QColor color = Qt::black;
};

enum class HAlign { Left, Center };

struct Cell {
    std::vector<Paragraph> paragraphs; // stacked from the top
    std::optional<QSizeF> image;       // an image box instead of text
    HAlign align = HAlign::Left;
};

struct Row {
    std::vector<Cell> cells; // one per column
    std::optional<QColor> background;
};

struct Table {
    std::vector<double> columns; // widths in points
    bool grid = false;           // 0.5 pt black lines around and between all cells
    double pad_x = 0.0;
    double pad_y = 0.0;
    std::optional<Row> header; // the first row, repeated at the top of every page
    std::vector<Row> rows;
    // Starts on a new page unless it fits on this one together with the
    // spaces after it and the beginning of the next table (its header and
    // first row): a heading that never stands alone at a page's foot.
    bool keep_with_next = false;
};

struct Space {
    double height = 0.0; // dropped at a page break
};

using Block = std::variant<Table, Space>;

inline constexpr double grid_width = 0.5;

struct TextItem {
    QPointF origin; // the start of the baseline
    QString text;
    FontRole role;
    QColor color;
};

struct Page {
    std::vector<std::pair<QRectF, QColor>> fills;
    std::vector<QRectF> images;
    std::vector<TextItem> texts;
    std::vector<QLineF> lines;
};

// Lays the blocks out from the top of the first page down. Text wraps in its
// column and a row grows with it; a table that reaches the bottom continues
// on the next page below its repeated header row; a row taller than a page is
// split between lines. Always returns at least one page and always ends.
std::vector<Page> layout_document(const std::vector<Block>& blocks, const TextMeasure& measure,
                                  const PageGeometry& page = {});

} // namespace statement::layout
