#include "statement/layout.h"

#include <algorithm>
#include <span>

namespace statement::layout {
namespace {

constexpr double eps = 1e-6;

struct Line {
    double top = 0.0; // within the cell's content
    double height = 0.0;
    double ascent = 0.0;
    double width = 0.0;
    QString text;
    FontRole role = FontRole::Cell;
    QColor color;
    bool image = false;
    double bottom() const { return top + height; }
};

struct PreparedCell {
    std::vector<Line> lines;
    double height = 0.0;
    HAlign align = HAlign::Left;
};

struct PreparedRow {
    std::vector<PreparedCell> cells;
    double content_height = 0.0;
    std::optional<QColor> background;
};

bool is_line_break(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

// The pieces of `text` between forced line breaks; "\r\n" counts once.
std::vector<QString> split_lines(const QString& text) {
    std::vector<QString> pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!is_line_break(text[i]))
            continue;
        pieces.push_back(text.mid(start, i - start));
        if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    pieces.push_back(text.mid(start));
    return pieces;
}

PreparedRow prepare(const Row& row, const Table& table, const TextMeasure& measure) {
    PreparedRow prepared;
    prepared.background = row.background;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        PreparedCell cell;
        if (i >= row.cells.size()) {
            prepared.cells.push_back(cell);
            continue;
        }
        const Cell& source = row.cells[i];
        cell.align = source.align;
        const double inner = std::max(1.0, table.columns[i] - 2.0 * table.pad_x);
        double y = 0.0;
        if (source.image) {
            Line line;
            line.image = true;
            line.height = source.image->height();
            line.width = source.image->width();
            cell.lines.push_back(line);
            y = line.height;
        } else {
            for (const Paragraph& paragraph : source.paragraphs) {
                const double height = measure.line_height(paragraph.role);
                const double ascent = measure.ascent(paragraph.role);
                for (const QString& piece : split_lines(paragraph.text)) {
                    for (TextMeasure::Line& wrapped : measure.wrap(paragraph.role, piece, inner)) {
                        Line line;
                        line.top = y;
                        line.height = height;
                        line.ascent = ascent;
                        line.width = wrapped.width;
                        line.text = std::move(wrapped.text);
                        line.role = paragraph.role;
                        line.color = paragraph.color;
                        cell.lines.push_back(std::move(line));
                        y += height;
                    }
                }
            }
        }
        cell.height = y;
        prepared.content_height = std::max(prepared.content_height, y);
        prepared.cells.push_back(std::move(cell));
    }
    return prepared;
}

// A line belongs to the segment [c0, c1) in which it begins.
bool in_segment(const Line& line, double c0, double c1) {
    return line.top >= c0 - eps && (line.top < c1 - eps || line.bottom() <= c1 + eps);
}

bool has_lines_from(const PreparedRow& row, double c0) {
    for (const PreparedCell& cell : row.cells)
        for (const Line& line : cell.lines)
            if (line.top >= c0 - eps && line.height > 0.0)
                return true;
    return false;
}

// The lowest break in [c0, limit] that cuts through no line of any cell that
// begins there, or a value <= c0 when not even one line fits.
double break_at(const PreparedRow& row, double c0, double limit) {
    double c1 = std::min(limit, row.content_height);
    bool moved = true;
    while (moved) {
        moved = false;
        for (const PreparedCell& cell : row.cells) {
            for (const Line& line : cell.lines) {
                if (line.top >= c0 - eps && line.top < c1 - eps && line.bottom() > c1 + eps) {
                    c1 = line.top;
                    moved = true;
                }
            }
        }
    }
    return c1 > c0 + eps ? c1 : c0;
}

// The end of the first line from c0 on in any cell: a break that always
// moves on, letting that line run over the page's bottom.
double forced_break(const PreparedRow& row, double c0) {
    double c1 = row.content_height;
    for (const PreparedCell& cell : row.cells)
        for (const Line& line : cell.lines)
            if (line.top >= c0 - eps && line.bottom() > c0 + eps)
                c1 = std::min(c1, line.bottom());
    return std::max(c1, std::min(c0 + 1.0, row.content_height));
}

double row_height(const PreparedRow& row, const Table& table) {
    return row.content_height + 2.0 * table.pad_y;
}

// The height of a table's header row, 0 without one.
double header_height(const Table& table, const TextMeasure& measure) {
    return table.header ? row_height(prepare(*table.header, table, measure), table) : 0.0;
}

// The height a table needs at a page's foot to begin there: its header and
// its first row, or of a row taller than `fresh_space` its first line.
double lead_height(const Table& table, const PreparedRow& first, double header_h,
                   double fresh_space) {
    double need = row_height(first, table);
    if (need > fresh_space) {
        need = 2.0 * table.pad_y;
        for (const PreparedCell& cell : first.cells)
            if (!cell.lines.empty())
                need = std::max(need, 2.0 * table.pad_y + cell.lines.front().height);
    }
    return header_h + need;
}

// The pages so far and the place where the next block begins.
class Flow {
public:
    Flow(const TextMeasure& measure, const PageGeometry& geometry)
        : measure_(measure), g_(geometry) {
        pages_.emplace_back();
        y_ = g_.top;
    }

    void place(const Space& space) {
        if (y_ + space.height > bottom() + eps)
            new_page();
        else
            y_ += space.height;
    }

    void place(const Table& table);

    // Before a table that is kept with what follows: a new page unless it,
    // the spaces after it and the beginning of the next table fit here.
    void keep_together(const Table& table, std::span<const Block> following);

    const TextMeasure& measure() const { return measure_; }
    const PageGeometry& geometry() const { return g_; }
    double& y() { return y_; }
    Page& page() { return pages_.back(); }
    double bottom() const { return g_.height - g_.bottom; }
    void new_page() {
        pages_.emplace_back();
        y_ = g_.top;
    }
    std::vector<Page> take() { return std::move(pages_); }

private:
    const TextMeasure& measure_;
    const PageGeometry& g_;
    std::vector<Page> pages_;
    double y_ = 0.0;
};

// One table flowing down the pages: its rows are emitted one after another,
// its header row repeated and its grid drawn on every page it reaches.
class TableFlow {
public:
    TableFlow(Flow& flow, const Table& table) : flow_(flow), table_(table) {
        const double left = flow.geometry().left;
        xs_.push_back(left);
        for (double w : table.columns)
            xs_.push_back(xs_.back() + w);
        total_width_ = xs_.back() - left;
        if (table.header)
            header_ = prepare(*table.header, table, flow.measure());
        rows_.reserve(table.rows.size());
        for (const Row& row : table.rows)
            rows_.push_back(prepare(row, table, flow.measure()));
        header_h_ = header_ ? header_->content_height + 2.0 * table.pad_y : 0.0;
        fresh_space_ = flow.bottom() - flow.geometry().top - header_h_;
    }

    void place() {
        keep_header_with_first_row();
        begin_on_page();
        for (const PreparedRow& row : rows_)
            place_row(row);
        finish_grid();
    }

private:
    double row_height(const PreparedRow& row) const { return layout::row_height(row, table_); }

    // Starts a new page when the header and the first row (or, for a row
    // taller than a page, its first line) would not fit below the blocks
    // already on this page.
    void keep_header_with_first_row() {
        if (rows_.empty() || flow_.y() <= flow_.geometry().top + eps)
            return;
        if (flow_.y() + lead_height(table_, rows_.front(), header_h_, fresh_space_) >
            flow_.bottom() + eps)
            flow_.new_page();
    }

    void place_row(const PreparedRow& row) {
        const double height = row_height(row);
        if (flow_.y() + height > flow_.bottom() + eps) {
            if (height > fresh_space_ + eps) {
                split_row(row);
                return;
            }
            page_break();
        }
        emit_row(row, 0.0, row.content_height, false);
        row_on_page_ = true;
    }

    // A row taller than a page, split between lines.
    void split_row(const PreparedRow& row) {
        double c0 = 0.0;
        while (c0 < row.content_height - eps && has_lines_from(row, c0)) {
            double c1 = break_at(row, c0, c0 + (flow_.bottom() - flow_.y() - 2.0 * table_.pad_y));
            if (c1 <= c0 + eps) {
                const bool page_has_more_room =
                    row_on_page_ || grid_top_ > flow_.geometry().top + eps;
                if (page_has_more_room) {
                    page_break();
                    continue;
                }
                c1 = forced_break(row, c0);
            }
            emit_row(row, c0, c1, true);
            row_on_page_ = true;
            c0 = c1;
            if (c0 < row.content_height - eps && has_lines_from(row, c0))
                page_break();
        }
    }

    // The part [c0, c1) of a row's content at the current place.
    void emit_row(const PreparedRow& row, double c0, double c1, bool split) {
        const double height = (c1 - c0) + 2.0 * table_.pad_y;
        Page& page = flow_.page();
        const double y = flow_.y();
        if (row.background)
            page.fills.emplace_back(QRectF(xs_.front(), y, total_width_, height), *row.background);
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
            const PreparedCell& cell = row.cells[i];
            const double offset = split ? -c0 : (row.content_height - cell.height) / 2.0;
            for (const Line& line : cell.lines) {
                if (!in_segment(line, c0, c1))
                    continue;
                const double top = y + table_.pad_y + offset + line.top;
                const double x = cell.align == HAlign::Center
                                     ? xs_[i] + (table_.columns[i] - line.width) / 2.0
                                     : xs_[i] + table_.pad_x;
                if (line.image)
                    page.images.emplace_back(x, top, line.width, line.height);
                else
                    page.texts.push_back(
                        {QPointF(x, top + line.ascent), line.text, line.role, line.color});
            }
        }
        flow_.y() += height;
        if (table_.grid)
            hlines_.push_back(flow_.y());
    }

    void begin_on_page() {
        grid_top_ = flow_.y();
        if (table_.grid)
            hlines_.push_back(flow_.y());
        if (header_)
            emit_row(*header_, 0.0, header_->content_height, false);
        row_on_page_ = false;
    }

    void finish_grid() {
        if (!table_.grid || hlines_.empty())
            return;
        Page& page = flow_.page();
        const double left = xs_.front();
        for (double y : hlines_)
            page.lines.emplace_back(left, y, left + total_width_, y);
        for (double x : xs_)
            page.lines.emplace_back(x, grid_top_, x, hlines_.back());
        hlines_.clear();
    }

    void page_break() {
        finish_grid();
        flow_.new_page();
        begin_on_page();
    }

    Flow& flow_;
    const Table& table_;
    std::vector<double> xs_; // column edges
    double total_width_ = 0.0;
    std::optional<PreparedRow> header_;
    std::vector<PreparedRow> rows_;
    double header_h_ = 0.0;
    double fresh_space_ = 0.0; // below the header on a new page
    double grid_top_ = 0.0;
    std::vector<double> hlines_;
    bool row_on_page_ = false;
};

void Flow::place(const Table& table) {
    TableFlow(*this, table).place();
}

void Flow::keep_together(const Table& table, std::span<const Block> following) {
    if (y_ <= g_.top + eps)
        return;
    double need = header_height(table, measure_);
    for (const Row& row : table.rows)
        need += row_height(prepare(row, table, measure_), table);
    for (const Block& block : following) {
        if (const auto* space = std::get_if<Space>(&block)) {
            need += space->height;
            continue;
        }
        const Table& next = std::get<Table>(block);
        if (!next.rows.empty()) {
            const double header_h = header_height(next, measure_);
            need += lead_height(next, prepare(next.rows.front(), next, measure_), header_h,
                                bottom() - g_.top - header_h);
        }
        break;
    }
    if (y_ + need > bottom() + eps)
        new_page();
}

} // namespace

std::vector<Page> layout_document(const std::vector<Block>& blocks, const TextMeasure& measure,
                                  const PageGeometry& page) {
    Flow flow(measure, page);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto* table = std::get_if<Table>(&blocks[i]);
        if (table && table->keep_with_next)
            flow.keep_together(*table, std::span(blocks).subspan(i + 1));
        std::visit([&](const auto& b) { flow.place(b); }, blocks[i]);
    }
    return flow.take();
}

} // namespace statement::layout
