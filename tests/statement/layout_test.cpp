// The layout layer with a fake measure: every character 5 pt wide, lines
// 12 pt apart.
#include "statement/layout.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

using namespace statement::layout;

// Words are split on blanks only. A word wider than a line is cut into per_line pieces, and each
// piece after the first starts a new line.
class FakeMeasure : public TextMeasure {
public:
    double ascent(FontRole) const override { return 9.0; }
    double line_height(FontRole) const override { return 12.0; }
    double width(FontRole, const QString& text) const override { return 5.0 * text.size(); }
    std::vector<Line> wrap(FontRole, const QString& text, double width) const override {
        // At least one character per line, so even a width below 5 pt (or a negative one) still
        // makes progress.
        const qsizetype per_line = std::max<qsizetype>(1, qsizetype(width / 5.0));
        std::vector<Line> lines;
        QString line;
        for (const QString& word : text.split(' ')) {
            for (qsizetype i = 0; i < word.size(); i += per_line) {
                const QString piece = word.mid(i, per_line);
                const QString joined = line.isEmpty() ? piece : line + ' ' + piece;
                // A piece joins the current line only if it is a word's first piece and the joined
                // text fits. With per_line 2, "a bcd" gives "a", "bc", "d".
                if (joined.size() <= per_line && i == 0) {
                    line = joined;
                } else {
                    if (!line.isEmpty())
                        lines.push_back({line, 5.0 * line.size()});
                    line = piece;
                }
            }
        }
        // The last line is always pushed, so empty text yields one empty line.
        lines.push_back({line, 5.0 * line.size()});
        return lines;
    }
};

// A cell with one paragraph in the cell font and no image.
Cell cell(const QString& text, HAlign align = HAlign::Left) {
    return Cell{{Paragraph{FontRole::Cell, text, Qt::black}}, std::nullopt, align};
}

// The three columns total 90 + 360 + 70 = 520 pt. Each row holds "d<i>", the middle text (or
// "t<i>") and "1.00".
Table grid_table(int rows, const QString& middle = QString()) {
    Table table;
    table.columns = {90.0, 360.0, 70.0};
    table.grid = true;
    table.pad_x = 4.0;
    table.pad_y = 3.0;
    table.header = Row{{cell("H1", HAlign::Center), cell("H2"), cell("H3", HAlign::Center)}, {}};
    for (int i = 0; i < rows; ++i)
        table.rows.push_back(Row{{cell(QString("d%1").arg(i), HAlign::Center),
                                  cell(middle.isEmpty() ? QString("t%1").arg(i) : middle),
                                  cell("1.00", HAlign::Center)},
                                 {}});
    return table;
}

// Every page's texts stay within the page's margins.
void expect_inside_margins(const std::vector<Page>& pages, const PageGeometry& g = {}) {
    // A text's origin is its baseline. With ascent 9 and line height 12, its top is 9 pt above the
    // baseline and its bottom 3 pt below. The 1e-6 tolerance absorbs rounding.
    for (std::size_t p = 0; p < pages.size(); ++p)
        for (const TextItem& item : pages[p].texts) {
            EXPECT_GE(item.origin.y() - 9.0, g.top - 1e-6) << "page " << p;
            EXPECT_LE(item.origin.y() + 3.0, g.height - g.bottom + 1e-6) << "page " << p;
        }
}

// The 100 pt space pushes the table down, and 150 rows spill over at least three pages. Every page
// must start with the repeated header "H1", and the "t" rows must come out in order with none lost
// or repeated.
TEST(Layout, LongTableContinuesBelowItsRepeatedHeaderRow) {
    const FakeMeasure measure;
    const auto pages = layout_document({Space{100.0}, grid_table(150)}, measure);
    ASSERT_GE(pages.size(), 3u);
    expect_inside_margins(pages);
    QStringList rows;
    for (const Page& page : pages) {
        ASSERT_FALSE(page.texts.empty());
        EXPECT_EQ(page.texts.front().text, "H1");
        const double top = page.texts.front().origin.y();
        for (const TextItem& item : page.texts) {
            if (item.text.startsWith('t'))
                rows << item.text;
            EXPECT_GE(item.origin.y(), top);
        }
        // The grid closes on every page: the outer verticals run from the
        // header's top to the last row's bottom line.
        double lowest = 0.0;
        // The lowest horizontal line is the bottom of the page's last row. Three columns give four
        // verticals, and all four must reach down to it.
        for (const QLineF& line : page.lines)
            if (line.y1() == line.y2())
                lowest = std::max(lowest, line.y1());
        int verticals = 0;
        for (const QLineF& line : page.lines)
            verticals += line.x1() == line.x2() && line.y2() == lowest;
        EXPECT_EQ(verticals, 4);
    }
    QStringList expected;
    for (int i = 0; i < 150; ++i)
        expected << QString("t%1").arg(i);
    EXPECT_EQ(rows, expected);
}

// The single row grows to three lines. The one-line date and hours cells sit on the baseline of
// the middle one of those three lines, and are centred across their columns.
TEST(Layout, WrappedRowGrowsAndShortCellsAreCentred) {
    const FakeMeasure measure;
    // 352 pt of room in the middle column: 70 characters a line, so three lines.
    const auto pages = layout_document({grid_table(1, QString(150, 'x'))}, measure);
    // 360 − 2 × 4 padding = 352 pt, so 70 characters a line: 150 characters give 70, 70 and 10.
    ASSERT_EQ(pages.size(), 1u);
    std::vector<TextItem> middle;
    const TextItem* date = nullptr;
    const TextItem* hours = nullptr;
    for (const TextItem& item : pages[0].texts) {
        if (item.text.startsWith('x'))
            middle.push_back(item);
        if (item.text == "d0")
            date = &item;
        if (item.text == "1.00")
            hours = &item;
    }
    ASSERT_EQ(middle.size(), 3u);
    ASSERT_TRUE(date && hours);
    EXPECT_DOUBLE_EQ(date->origin.y(), middle[1].origin.y());
    EXPECT_DOUBLE_EQ(hours->origin.y(), middle[1].origin.y());
    const double left = PageGeometry{}.left;
    // "d0" is 10 pt wide: (90 − 10) / 2 = 40 pt into the first column. "1.00" is 20 pt wide: (70 −
    // 20) / 2 = 25 pt into the column starting at 450.
    EXPECT_DOUBLE_EQ(date->origin.x(), left + (90.0 - 10.0) / 2.0);
    EXPECT_DOUBLE_EQ(middle[0].origin.x(), left + 90.0 + 4.0);
    EXPECT_DOUBLE_EQ(hours->origin.x(), left + 450.0 + (70.0 - 20.0) / 2.0);
}

// 300 lines of 12 pt (3600 pt) in one cell exceed a page, so the cell is split between lines over
// at least five pages. The header is repeated each time, and the following row closes the last
// page.
TEST(Layout, RowTallerThanAPageIsSplitBetweenLines) {
    const FakeMeasure measure;
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QString("line%1\n").arg(i, 3, 10, QChar('0'));
    // The numbers are zero-padded to three digits, so the sorted check below matches numeric
    // order.
    Table table = grid_table(1, text.chopped(1));
    table.rows.push_back(Row{{cell("after"), cell("after"), cell("after")}, {}});
    const auto pages = layout_document({Space{300.0}, table}, measure);
    ASSERT_GE(pages.size(), 5u);
    expect_inside_margins(pages);
    QStringList lines;
    for (const Page& page : pages) {
        EXPECT_EQ(page.texts.front().text, "H1");
        for (const TextItem& item : page.texts)
            if (item.text.startsWith("line"))
                lines << item.text;
    }
    EXPECT_EQ(lines.size(), 300);
    EXPECT_EQ(lines.front(), "line000");
    EXPECT_EQ(lines.back(), "line299");
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
    EXPECT_EQ(pages.back().texts.back().text, "after");
}

// Both tables must lay out in finite time. The image must appear exactly once, and the 3-row grid
// table's 4 rows × 3 cells = 12 texts must all be placed.
TEST(Layout, PathologicalContentStillEnds) {
    const FakeMeasure measure;
    // A 1 pt column still breaks text, since the fake wrap puts at least one character on each
    // line.
    Table narrow; // a column narrower than one character
    narrow.columns = {1.0};
    narrow.rows.push_back(Row{{cell(QString(200, 'n'))}, {}});
    Table tall_image; // an image taller than a page
    tall_image.columns = {70.0, 450.0};
    tall_image.rows.push_back(
        Row{{Cell{{}, QSizeF(50.0, 2000.0), HAlign::Left}, cell("title")}, {}});
    for (const Table& table : {narrow, tall_image}) {
        const auto pages = layout_document({Space{700.0}, table, grid_table(3)}, measure);
        std::size_t images = 0, texts = 0;
        for (const Page& page : pages) {
            images += page.images.size();
            texts += page.texts.size();
        }
        EXPECT_EQ(images, table.rows[0].cells[0].image ? 1u : 0u);
        EXPECT_GE(texts, 3u * 4u);
    }
}

// A heading kept with the next table moves to the next page with it rather
// than stand alone at a page's foot; one that fits with it stays.
TEST(Layout, AKeptHeadingGoesWithTheBeginningOfTheNextTable) {
    const PageGeometry g;
    // The vertical room between the default top and bottom margins.
    const double room = g.height - g.bottom - g.top;
    struct Case {
        double filled; // by the space before the heading
        bool kept;
        std::size_t heading_page, first_row_page;
    };
    // Heading 12 pt, space 15 pt, header and first row 18 pt each: 63 pt.
    const Case cases[] = {
        {room - 40.0, true, 1, 1},  {room - 40.0, false, 0, 1}, {room - 70.0, true, 0, 0},
        {room - 70.0, false, 0, 0}, {0.0, true, 0, 0},
    };
    // With 40 pt left and 63 pt needed, a kept heading moves to page 1 with the table, while an
    // unkept one stays on page 0 and the table starts on page 1. With 70 pt left everything fits
    // on page 0.
    for (const Case& c : cases) {
        Table heading;
        heading.columns = {520.0};
        heading.rows.push_back(Row{{cell("Ueberschrift")}, {}});
        heading.keep_with_next = c.kept;
        const std::vector<Block> blocks = {Space{c.filled}, heading, Space{15.0}, grid_table(3)};
        const auto pages = layout_document(blocks, FakeMeasure());
        // A missing text gives pages.size(), which no expected page equals, so it fails the
        // comparison.
        const auto page_of = [&](const QString& text) {
            for (std::size_t p = 0; p < pages.size(); ++p)
                for (const TextItem& item : pages[p].texts)
                    if (item.text == text)
                        return p;
            return pages.size();
        };
        EXPECT_EQ(page_of("Ueberschrift"), c.heading_page) << c.filled << " " << c.kept;
        EXPECT_EQ(page_of("d0"), c.first_row_page) << c.filled << " " << c.kept;
    }
}

} // namespace
