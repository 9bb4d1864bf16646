// The year's statement, read back with poppler and MuPDF.
#include "statement/statement.h"
#include "tests/statement/pdf_reader.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using core::MonatsEintrag;
using statement::MonatsEintraege;

// Whether `text` holds the `pieces` in this order.
::testing::AssertionResult in_order(const QString& text, const QStringList& pieces) {
    // The search starts at offset zero and each later piece is looked for only after the end of
    // the one before. So the pieces must appear in this order without overlapping, and any text
    // may lie between them.
    qsizetype from = 0;
    for (const QString& piece : pieces) {
        const qsizetype at = text.indexOf(piece, from);
        if (at < 0)
            return ::testing::AssertionFailure() << "\"" << piece.toStdString()
                                                 << "\" not found after offset " << from << " in:\n"
                                                 << text.toStdString();
        // For example, if "Januar 1 2.50" is found at 100, the next piece is looked for from 113
        // on.
        from = at + piece.size();
    }
    return ::testing::AssertionSuccess();
}

// The words of every page as rows: words whose boxes share a middle line,
// left to right, the rows top to bottom, pages in order.
QString rows_of(const std::vector<pdf::Word>& words) {
    std::vector<const pdf::Word*> sorted;
    for (const pdf::Word& word : words)
        sorted.push_back(&word);
    // A word's vertical middle is used instead of its top edge, so that words of different heights
    // on one table row still line up.
    const auto middle = [](const pdf::Word* w) { return (w->y_min + w->y_max) / 2.0; };
    // The stable sort keeps poppler's own order for words that compare equal.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const pdf::Word* a, const pdf::Word* b) {
        if (a->page != b->page)
            return a->page < b->page;
        // Middles no more than 2.0 apart count as one row and are ordered by x_min. For example,
        // middles 100.0 and 101.5 differ by 1.5, so the left word comes first.
        if (std::abs(middle(a) - middle(b)) > 2.0)
            return middle(a) < middle(b);
        return a->x_min < b->x_min;
    });
    QStringList texts;
    for (const pdf::Word* word : sorted)
        texts << word->text;
    // Single spaces between words let an expected row such as "Januar 1 2.50" match the separate
    // words of one table row.
    return texts.join(' ');
}

class YearStatementTest : public ::testing::Test {
protected:
    // Each call writes the same file in the fixture's temporary directory. The name, club and year
    // given here reappear in the expected heading lines.
    QString write(const std::vector<MonatsEintraege>& months) {
        const QString file = dir.filePath("jahr.pdf");
        statement::write_year_statement(file, "Vorname Nachname", "TSV Beispiel", 2025, months,
                                        QString());
        return file;
    }
    QTemporaryDir dir;
};

TEST_F(YearStatementTest, OverviewByMonthThenTheEntriesMonthByMonth) {
    // Only months 1, 3 and 12 are given, so February must not appear. March sums 1.25 + 0.5 - 1.0
    // = 0.75. The total is 2.5 + 0.75 + 4.0 = 7.25 over 1 + 3 + 1 = 5 entries.
    const std::vector<MonatsEintraege> months = {
        {1, {{std::string("2025-01-10"), "Neujahrsputz", 2.5}}},
        {3,
         {{std::string("2025-03-05"), "Platzpflege", 1.25},
          {std::string("2025-03-06"), "Training", 0.5},
          {std::string("2025-03-07"), "Kasse", -1.0}}},
        {12, {{std::string("2025-12-24"), "Weihnachtsfeier", 4.0}}},
    };
    const QString file = write(months);
    const QStringList expected = {
        "Zeitaufwand Vorname Nachname",
        "TSV Beispiel",
        "Stundennachweis 2025",
        "Monat Einträge Zeit (Std)",
        "Januar 1 2.50",
        "März 3 0.75",
        "Dezember 1 4.00",
        "GESAMTSUMME 5 7.25",
        "Januar 2025",
        "Datum Tätigkeit Zeit (Std)",
        "10.01.2025 Neujahrsputz 2.50",
        "Summe Januar 2.50",
        "März 2025",
        "05.03.2025 Platzpflege 1.25",
        "06.03.2025 Training 0.50",
        "07.03.2025 Kasse -1.00",
        "Summe März 0.75",
        "Dezember 2025",
        "24.12.2025 Weihnachtsfeier 4.00",
        "Summe Dezember 4.00",
    };
    // poppler's words by their places on the page; MuPDF's text as it reads it.
    const QString rows = rows_of(pdf::words(file));
    EXPECT_TRUE(in_order(rows, expected));
    EXPECT_FALSE(rows.contains("Februar"));
    // Line breaks become spaces and runs of whitespace collapse, so MuPDF's lines compare like the
    // joined poppler rows.
    const QString mupdf = pdf::mupdf_text(file).replace('\n', ' ').simplified();
    EXPECT_TRUE(in_order(mupdf, expected));
    EXPECT_FALSE(mupdf.contains("Februar"));
    const QString meta = pdf::info(file);
    // The metadata must mark the file as PDF/A part 1, and the title must name the year.
    EXPECT_TRUE(meta.contains("pdfaid:part=\"1\"")) << meta.toStdString();
    EXPECT_TRUE(meta.contains(QRegularExpression("Title: +Stundennachweis 2025\n")))
        << meta.toStdString();
    // Every font the PDF uses must be embedded.
    for (const pdf::Font& font : pdf::fonts(file))
        EXPECT_TRUE(font.embedded) << font.name.toStdString();
}

TEST_F(YearStatementTest, AnUnprintableDateInAnyMonthWritesNothing) {
    // Only May's date carries a time of day; January's is plain.
    const std::vector<MonatsEintraege> months = {
        {1, {{std::string("2025-01-10"), "Gut", 1.0}}},
        {5, {{std::string("2025-05-31 18:00"), "Mit Uhrzeit", 1.0}}},
    };
    // One bad date in a later month is enough to make the whole write throw, and the check below
    // shows no partial file is left.
    EXPECT_THROW(write(months), statement::StatementError);
    EXPECT_FALSE(QFile::exists(dir.filePath("jahr.pdf")));
}

} // namespace
