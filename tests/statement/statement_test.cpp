// The statement PDF, read back with poppler.
#include "statement/statement.h"
#include "tests/statement/pdf_reader.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using core::MonatsEintrag;

std::vector<MonatsEintrag> entries_of(std::initializer_list<std::pair<const char*, double>> list) {
    std::vector<MonatsEintrag> entries;
    for (const auto& [datum, stunden] : list)
        entries.push_back({std::string(datum), "Platzpflege", stunden});
    return entries;
}

class StatementTest : public ::testing::Test {
protected:
    QString path(const QString& name = QStringLiteral("abrechnung.pdf")) const {
        return dir.filePath(name);
    }
    // Writes a statement without logo unless one is given.
    QString write(const std::vector<MonatsEintrag>& entries,
                  const QString& user = QStringLiteral("Vorname Nachname"),
                  const QString& verein = QStringLiteral("TSV Beispiel"), int monat = 3,
                  int jahr = 2025, const QString& logo = QString()) const {
        const QString file = path();
        statement::write_statement(file, user, verein, {jahr, monat}, entries,
                                   logo.isEmpty() ? dir.filePath("kein_logo.png") : logo);
        return file;
    }
    QString make_logo(int width, int height) const {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(QColor(20, 90, 160, 200));
        const QString file = dir.filePath("logoplix.png");
        EXPECT_TRUE(image.save(file));
        return file;
    }

    QTemporaryDir dir;
};

TEST(MonateDe, IndexedByMonthNumber) {
    ASSERT_EQ(core::monate_de.size(), 13u);
    EXPECT_EQ(core::monate_de[0], "");
    EXPECT_EQ(core::monate_de[1], "Januar");
    EXPECT_EQ(core::monate_de[3], "März");
    EXPECT_EQ(core::monate_de[12], "Dezember");
}

TEST(DeDatum, ConvertsRealDaysOnly) {
    const std::pair<const char*, const char*> good[] = {
        {"2025-03-05", "05.03.2025"}, {"2024-02-29", "29.02.2024"}, {"2000-02-29", "29.02.2000"},
        {"2025-12-31", "31.12.2025"}, {"0001-01-01", "01.01.0001"},
    };
    for (const auto& [in, out] : good)
        EXPECT_EQ(statement::de_datum(in), out) << in;

    const char* bad[] = {
        "2025-03-05 10:00", "2025-03-05 ", " 2025-03-05", "2025-02-30", "2023-02-29",
        "1900-02-29",       "2025-13-01",  "2025-00-10",  "2025-04-31", "2025-03-00",
        "2025/03/05",       "25-03-05",    "2025-3-5",    "",           "2025-03-0x",
        "२०२५-०३-०५"};
    for (const char* in : bad) {
        try {
            statement::de_datum(in);
            ADD_FAILURE() << "accepted " << in;
        } catch (const statement::StatementError& error) {
            EXPECT_NE(std::string(error.what()).find(in), std::string::npos) << error.what();
        }
    }
    // Dates that SQLite handed back as numbers are never days.
    EXPECT_THROW(statement::de_datum_eintrag(std::int64_t{2025}), statement::StatementError);
    EXPECT_THROW(statement::de_datum_eintrag(12.5), statement::StatementError);
}

TEST_F(StatementTest, ListsDatesHoursAndTotal) {
    std::vector<MonatsEintrag> entries = {
        {std::string("2025-03-05"), "Platzpflege", 3.0},
        {std::string("2024-02-29"), "Kasse", 2.125},
        {std::string("2025-03-05"), "Training", 2.675},
        {std::string("2025-03-07"), "Korrektur", -1.5},
    };
    const auto words = pdf::words(write(entries));
    const QString all = pdf::text(words);
    EXPECT_TRUE(all.contains("Zeitaufwand Vorname Nachname TSV Beispiel")) << all.toStdString();
    EXPECT_TRUE(all.contains("Abrechnung für März 2025")) << all.toStdString();
    EXPECT_TRUE(all.contains("Datum Tätigkeit Zeit (Std)")) << all.toStdString();

    // Each row reads date, activity, hours, in the order given; the total
    // (6.30) is lowered by the negative entry.
    const char* rows[][3] = {{"05.03.2025", "Platzpflege", "3.00"},
                             {"29.02.2024", "Kasse", "2.12"},
                             {"05.03.2025", "Training", "2.67"},
                             {"07.03.2025", "Korrektur", "-1.50"},
                             {nullptr, "GESAMTSUMME", "6.30"}};
    double previous_y = 0.0;
    for (const auto& row : rows) {
        const pdf::Word* activity = pdf::find(words, row[1]);
        ASSERT_NE(activity, nullptr) << row[1];
        EXPECT_GT(activity->y_min, previous_y) << row[1];
        previous_y = activity->y_min;
        for (int column : {0, 2}) {
            if (!row[column])
                continue;
            bool found = false;
            for (const pdf::Word& word : words)
                found |= word.text == row[column] && std::abs(word.y_min - activity->y_min) < 2.0;
            EXPECT_TRUE(found) << row[column] << " beside " << row[1];
        }
    }
}

TEST_F(StatementTest, TotalIsSummedUnrounded) {
    const auto words = pdf::words(
        write(entries_of({{"2025-03-01", 0.333}, {"2025-03-02", 0.333}, {"2025-03-03", 0.333}})));
    EXPECT_EQ(std::count_if(words.begin(), words.end(),
                            [](const pdf::Word& w) { return w.text == "0.33"; }),
              3);
    EXPECT_NE(pdf::find(words, "1.00"), nullptr);
}

TEST_F(StatementTest, HeadingNamesMonthAndYear) {
    const std::tuple<int, int, const char*> cases[] = {
        {3, 2025, "Abrechnung für März 2025"},
        {12, 2024, "Abrechnung für Dezember 2024"},
        {1, 2026, "Abrechnung für Januar 2026"},
    };
    for (const auto& [monat, jahr, heading] : cases) {
        const QString file = write(entries_of({{"2025-03-05", 1.0}}), "A", "B", monat, jahr);
        EXPECT_TRUE(pdf::text(pdf::words(file)).contains(heading)) << heading;
    }
}

TEST_F(StatementTest, InputTextsPrintAsTyped) {
    const std::pair<QString, QString> profiles[] = {
        {"Anna & <b>Ben</b>", "SV <i>Blau</i> & Weiß"},
        {"Łucja Żółkiewska", "Klub Sportowy Łódź"},
        {"Юрий Гагарин", "Спортивный клуб"},
        {"Αλέξανδρος Παπαδόπουλος", "Αθλητικός Σύλλογος"},
    };
    for (const auto& [user, verein] : profiles) {
        std::vector<MonatsEintrag> entries = {
            {std::string("2025-03-05"), (user + " &amp; <br/>").toStdString(), 1.0}};
        const QString file = write(entries, user, verein);
        const QString all = pdf::text(pdf::words(file));
        EXPECT_TRUE(all.contains("Zeitaufwand " + user + " " + verein)) << all.toStdString();
        EXPECT_TRUE(all.contains(user + " &amp; <br/>")) << all.toStdString();
        for (const pdf::Font& font : pdf::fonts(file))
            EXPECT_TRUE(font.embedded) << font.name.toStdString();
    }
}

// Every reader, including one that keeps the document's own whitespace,
// reads each gap between words as one blank and the rest as typed.
TEST_F(StatementTest, WordGapsReadBackAsBlanksInPopplerAndMupdf) {
    const std::pair<std::string, QStringList> activities[] = {
        {"Platzpflege am Wochenende", {"Platzpflege am Wochenende"}},
        {"Grüße & <b>fett</b> für Ärztin", {"Grüße & <b>fett</b> für Ärztin"}},
        {"Kasse\tund  Ausschank", {"Kasse und Ausschank"}},
        {"Zeile eins\nZeile zwei", {"Zeile eins", "Zeile zwei"}},
    };
    std::vector<MonatsEintrag> entries;
    QStringList expected = {"Zeitaufwand Vorname Nachname", "TSV Blau & Weiß 1920",
                            "Abrechnung für März 2025"};
    for (const auto& [typed, lines] : activities) {
        entries.push_back({std::string("2025-03-05"), typed, 1.25});
        expected << lines;
    }
    const QString file = write(entries, "Vorname Nachname", "TSV Blau & Weiß 1920");
    const std::pair<const char*, QString> readings[] = {
        {"pdftotext", pdf::poppler_text(file)},
        {"mutool draw", pdf::mupdf_text(file)},
        {"mutool convert, whitespace kept", pdf::mupdf_text_as_written(file)},
    };
    for (const auto& [reader, reading] : readings) {
        const QStringList lines = reading.split('\n');
        for (const QString& line : expected)
            EXPECT_TRUE(lines.contains(line)) << reader << ": " << line.toStdString() << " in\n"
                                              << reading.toStdString();
        EXPECT_TRUE(reading.contains(QRegularExpression("GESAMTSUMME\\s+5\\.00\\b")))
            << reader << ":\n"
            << reading.toStdString();
        EXPECT_FALSE(reading.contains('\t')) << reader << ":\n" << reading.toStdString();
    }
}

// A line with right-to-left text is drawn whole, its blanks as glyphs, which
// readers that turn whitespace into blanks read as typed.
TEST_F(StatementTest, RightToLeftWordsReadBackInOrder) {
    const QString typed = QStringLiteral("שלום עולם 12 ab\tcd");
    const QString file =
        write({{std::string("2025-03-05"), typed.toStdString(), 1.0}}, QStringLiteral("דוד לוי"));
    const std::pair<const char*, QString> readings[] = {
        {"pdftotext", pdf::poppler_text(file)},
        {"mutool draw", pdf::mupdf_text(file)},
    };
    for (const auto& [reader, reading] : readings) {
        for (const char* words : {"Zeitaufwand", "דוד לוי", "שלום עולם", "ab cd"})
            EXPECT_TRUE(reading.contains(QString::fromUtf8(words)))
                << reader << ": " << words << " in\n"
                << reading.toStdString();
    }
}

TEST_F(StatementTest, UsesHelveticaFacesAndOnlyTheTotalRowIsBoldInTheTable) {
    // The hours of the single entry equal the total, so the same text stands
    // once in a regular and once in a bold row.
    std::vector<MonatsEintrag> entries = {{std::string("2025-03-05"), "GESAMTSUMME", 2.5}};
    const QString file = write(entries);
    QStringList names;
    for (const pdf::Font& font : pdf::fonts(file))
        names << font.name;
    names.sort();
    EXPECT_EQ(names, QStringList({"NimbusSans-Bold", "NimbusSans-Regular"}));

    std::map<QString, std::vector<bool>> bold_by_text;
    for (const pdf::Span& span : pdf::spans(file))
        bold_by_text[span.text.trimmed()].push_back(span.bold);
    const std::pair<const char*, std::vector<bool>> expected[] = {
        {"Datum", {false}},
        {"Tätigkeit", {false}},
        {"Zeit (Std)", {false}},
        {"05.03.2025", {false}},
        {"2.50", {false, true}},
        {"GESAMTSUMME", {false, true}},
        {"Zeitaufwand Vorname Nachname", {true}},
        {"TSV Beispiel", {false}},
    };
    for (const auto& [text, bold] : expected)
        EXPECT_EQ(bold_by_text[text], bold) << text;
}

TEST_F(StatementTest, TitleBeginsSeventyPointsRightOfTheTableWithOrWithoutLogo) {
    enum class Logo { none, png, unreadable };
    for (const Logo kind : {Logo::none, Logo::png, Logo::unreadable}) {
        QString logo;
        if (kind == Logo::png) {
            logo = make_logo(200, 100);
        } else if (kind == Logo::unreadable) {
            logo = dir.filePath("kaputt.png");
            QFile file(logo);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("kein Bild");
        }
        const QString file = write(entries_of({{"2025-03-05", 1.0}}), "Vorname Nachname",
                                   "TSV Beispiel", 3, 2025, logo);
        const auto words = pdf::words(file);
        const pdf::Word* title = pdf::find(words, "Zeitaufwand");
        const pdf::Word* datum = pdf::find(words, "Datum");
        ASSERT_TRUE(title && datum);
        // "Datum" is centred in the 90 pt first column.
        const double table_left = (datum->x_min + datum->x_max) / 2.0 - 45.0;
        EXPECT_NEAR(title->x_min - table_left, 70.0, 0.5) << int(kind);

        const auto images = pdf::images(file);
        if (kind != Logo::png) {
            EXPECT_TRUE(images.empty()) << int(kind);
            continue;
        }
        // 200 x 100 pixels drawn into 50 x 50 pt: 288 x 144 pixels per inch.
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].width, 200);
        EXPECT_NEAR(images[0].x_ppi, 200 / (50.0 / 72.0), 1.0);
        EXPECT_NEAR(images[0].y_ppi, 100 / (50.0 / 72.0), 1.0);
    }
}

TEST_F(StatementTest, OnlyTheHeaderRowHasABackground) {
    std::vector<MonatsEintrag> entries = {{std::string("2025-03-05"), "Platzpflege", 1.0}};
    const QString file = write(entries);
    const auto words = pdf::words(file);
    pdf::run("pdftoppm", {"-png", "-r", "144", "-f", "1", "-l", "1", "-singlefile", file,
                          dir.filePath("seite")});
    const QImage page(dir.filePath("seite.png"));
    ASSERT_FALSE(page.isNull());
    const pdf::Word* datum = pdf::find(words, "Datum");
    ASSERT_NE(datum, nullptr);
    // Sample the middle column right of its text, halfway down each row.
    const double x = (datum->x_min + datum->x_max) / 2.0 - 45.0 + 420.0;
    const std::pair<const char*, QColor> rows[] = {{"Datum", QColor(0xF5, 0xF5, 0xF5)},
                                                   {"Platzpflege", Qt::white},
                                                   {"GESAMTSUMME", Qt::white}};
    for (const auto& [text, colour] : rows) {
        const pdf::Word* word = pdf::find(words, text);
        ASSERT_NE(word, nullptr) << text;
        const QColor pixel = page.pixelColor(int(x * 2), int((word->y_min + word->y_max) * 1.0));
        EXPECT_EQ(pixel.name(), colour.name()) << text;
    }
}

TEST_F(StatementTest, IsPdfA1bWithTitleAndAuthor) {
    const QString file = write(entries_of({{"2025-03-05", 1.0}}), "Anna <Müller>");
    const QString meta = pdf::info(file);
    EXPECT_TRUE(meta.contains("pdfaid:part=\"1\"")) << meta.toStdString();
    EXPECT_TRUE(meta.contains("pdfaid:conformance=\"B\"")) << meta.toStdString();
    EXPECT_TRUE(meta.contains("<dc:creator><rdf:Seq><rdf:li>Anna &lt;Müller&gt;</rdf:li>"))
        << meta.toStdString();
    EXPECT_TRUE(meta.contains(QRegularExpression("Title: +Abrechnung für März 2025\n")))
        << meta.toStdString();
    EXPECT_TRUE(meta.contains(QRegularExpression("Page size: +595(\\.\\d+)? x 842(\\.\\d+)? pts "
                                                 "\\(A4\\)")))
        << meta.toStdString();

    // The information dictionary and the XMP name the same moment, to the
    // second, each in its own form.
    const QString bytes = QString::fromLatin1(pdf::bytes(file));
    const auto info =
        QRegularExpression(
            R"(/CreationDate \(D:(\d{4})(\d\d)(\d\d)(\d\d)(\d\d)(\d\d)(Z|[+-]\d\d'\d\d')\))")
            .match(bytes);
    const auto xmp =
        QRegularExpression(R"re(xmp:CreateDate="(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d))re"
                           R"re((Z|[+-]\d\d:\d\d)" xmp:ModifyDate="\1-\2-\3T\4:\5:\6\7")re")
            .match(bytes);
    ASSERT_TRUE(info.hasMatch() && xmp.hasMatch());
    for (int field = 1; field <= 6; ++field)
        EXPECT_EQ(info.captured(field), xmp.captured(field)) << field;
    const QString offset = xmp.captured(7);
    EXPECT_EQ(info.captured(7), offset == "Z" ? offset : QString(offset).replace(':', '\'') + '\'');
}

TEST_F(StatementTest, FailureLeavesNoFileAndAnEarlierFileUnchanged) {
    struct Case {
        const char* what;
        MonatsEintrag bad;
        std::string named; // the message names the offending value
    };
    const Case cases[] = {
        {"time of day", {std::string("2025-03-05 10:00"), "x", 1.0}, "2025-03-05 10:00"},
        {"trailing blank", {std::string("2025-03-05 "), "x", 1.0}, "„2025-03-05 “"},
        {"no such day", {std::string("2025-02-30"), "x", 1.0}, "2025-02-30"},
        {"stored number", {std::int64_t{2025}, "x", 1.0}, "2025"},
        {"hours not a number", {std::string("2025-03-06"), "x", std::nan("")}, "2025-03-06"},
    };
    for (const Case& c : cases) {
        const auto entries = [&] {
            auto list = entries_of({{"2025-03-01", 1.0}});
            list.push_back(c.bad);
            return list;
        }();
        // Into an empty folder: no file appears.
        QTemporaryDir empty;
        const QString fresh = empty.filePath("abrechnung.pdf");
        try {
            statement::write_statement(fresh, "A", "B", {2025, 3}, entries, QString());
            ADD_FAILURE() << c.what << ": no error";
        } catch (const statement::StatementError& error) {
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos)
                << c.what << ": " << error.what();
        }
        EXPECT_EQ(QDir(empty.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  QStringList())
            << c.what;

        // Over an earlier statement: it stays as it was.
        const QString earlier = write(entries_of({{"2025-03-01", 4.0}}));
        const QByteArray before = pdf::bytes(earlier);
        EXPECT_THROW(write(entries), statement::StatementError) << c.what;
        EXPECT_EQ(pdf::bytes(earlier), before) << c.what;
    }
}

TEST_F(StatementTest, UnwritablePathFailsWithoutFile) {
    const QString missing = dir.filePath("fehlt/abrechnung.pdf");
    EXPECT_THROW(statement::write_statement(missing, "A", "B", {2025, 3},
                                            entries_of({{"2025-03-05", 1.0}}), QString()),
                 statement::StatementError);
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(StatementTest, ReplacesAnEarlierFileCompletely) {
    std::vector<MonatsEintrag> many(200, {std::string("2025-03-02"), "Altes Training", 1.0});
    write(many);
    const auto words = pdf::words(write(entries_of({{"2025-03-05", 2.0}})));
    EXPECT_EQ(pdf::page_count(words), 1);
    EXPECT_EQ(pdf::find(words, "Altes"), nullptr);
}

TEST_F(StatementTest, LongTablesContinueBelowARepeatedHeaderRow) {
    std::vector<MonatsEintrag> entries;
    for (int i = 0; i < 300; ++i)
        entries.push_back(
            {std::string("2025-03-") + (i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1),
             "Eintrag" + std::to_string(i), 1.0});
    const auto words = pdf::words(write(entries));
    const int pages = pdf::page_count(words);
    EXPECT_GE(pages, 3);
    for (int page = 1; page <= pages; ++page) {
        const pdf::Word* header = pdf::find(words, "Tätigkeit", page);
        ASSERT_NE(header, nullptr) << "page " << page;
        for (const pdf::Word& word : words)
            if (word.page == page && word.text.startsWith("Eintrag")) {
                EXPECT_GT(word.y_min, header->y_max) << word.text.toStdString();
            }
    }
    // Every entry is printed exactly once, in order.
    int next = 0;
    for (const pdf::Word& word : words)
        if (word.text.startsWith("Eintrag")) {
            EXPECT_EQ(word.text, QStringLiteral("Eintrag%1").arg(next++));
        }
    EXPECT_EQ(next, 300);
    EXPECT_NE(pdf::find(words, "300.00", pages), nullptr);
}

TEST_F(StatementTest, LongActivitiesWrapInTheirColumnAndSpanPages) {
    QString words_text;
    for (int i = 0; words_text.size() < 20000; ++i)
        words_text += QStringLiteral("Wort%1 ").arg(i);
    const std::pair<const char*, std::string> cases[] = {
        {"words", words_text.trimmed().toStdString()},
        {"one unbroken word", std::string(20000, 'x')},
    };
    for (const auto& [what, activity] : cases) {
        std::vector<MonatsEintrag> entries = {{std::string("2025-03-05"), activity, 1.0},
                                              {std::string("2025-03-06"), "Danach", 2.0}};
        const auto words = pdf::words(write(entries));
        EXPECT_GE(pdf::page_count(words), 3) << what;
        const pdf::Word* datum = pdf::find(words, "Datum");
        ASSERT_NE(datum, nullptr);
        const double table_left = (datum->x_min + datum->x_max) / 2.0 - 45.0;
        QString printed;
        for (const pdf::Word& word : words) {
            if (word.text.startsWith("Wort") || word.text.startsWith("x")) {
                EXPECT_GE(word.x_min, table_left + 90.0) << what;
                EXPECT_LE(word.x_max, table_left + 450.0) << what;
                EXPECT_LE(word.y_max, 841.89 - 30.0) << what;
                printed += word.text + (word.text.startsWith("W") ? " " : "");
            }
        }
        EXPECT_EQ(printed.trimmed().toStdString(), activity) << what;
        EXPECT_NE(pdf::find(words, "Danach"), nullptr) << what;
        EXPECT_NE(pdf::find(words, "3.00"), nullptr) << what;
    }
}

TEST(PrintedTaetigkeit, WholeUpToTheBoundThenCutAtAGraphemeWithAnEllipsis) {
    constexpr qsizetype bound = statement::max_printed_taetigkeit;
    const std::string e_acute = "e\xCC\x81"; // e + combining acute
    const std::string emoji = "\xF0\x9F\x98\x80";
    const auto bound_times = [&](const std::string& piece) {
        std::string s;
        for (int i = 0; i < bound; ++i)
            s += piece;
        return s;
    };
    struct Case {
        std::string taetigkeit;
        QString printed;
    };
    const Case cases[] = {
        {"Platzpflege", "Platzpflege"},
        {std::string(std::size_t(bound), 'a'), QString(bound, 'a')},
        {std::string(std::size_t(bound) + 1, 'a'), QString(bound - 1, 'a') + QChar(0x2026)},
        {std::string(10'000'000, 'a'), QString(bound - 1, 'a') + QChar(0x2026)},
        // bound - 1 units end in the middle of an e + accent, and of a pair.
        {bound_times(e_acute),
         QString::fromStdString(e_acute).repeated((bound - 2) / 2) + QChar(0x2026)},
        {bound_times(emoji),
         QString::fromStdString(emoji).repeated((bound - 2) / 2) + QChar(0x2026)},
    };
    for (const Case& c : cases) {
        const QString printed = statement::printed_taetigkeit(c.taetigkeit);
        EXPECT_EQ(printed.size(), c.printed.size()) << c.taetigkeit.size();
        EXPECT_TRUE(printed == c.printed) << c.taetigkeit.size();
        EXPECT_LE(printed.size(), bound);
    }
}

// The note's line for an entry left out names each value as stored, on one
// line and cut between two graphemes, whatever the value's storage class.
TEST(LeftOutLine, NamesTheStoredValuesOnOneLineCutBetweenGraphemes) {
    const std::string e_acute = "e\xCC\x81"; // e + combining acute
    std::string accents;
    for (int i = 0; i < 40; ++i)
        accents += e_acute;
    struct Case {
        core::StoredEntry entry;
        QString line;
    };
    const Case cases[] = {
        {{1, std::string("2026-02-30"), std::string("Rasen"), 2.0},
         "„2026-02-30“ · Rasen · 2.00 Std.: kein gültiges Datum"},
        {{2, std::int64_t{20260214}, core::Blob{"Tor\nbau"}, std::string("2h")},
         "„20260214“ · Tor bau · „2h“ Std.: kein gültiges Datum, keine gültige Stundenzahl"},
        {{3, std::monostate{}, std::string(), std::monostate{}},
         "ohne Datum · ohne Tätigkeit · ohne Stunden: kein gültiges Datum, keine gültige "
         "Stundenzahl"},
        // 60 units end inside the 30th e + accent.
        {{4, 1.5, "x" + accents, std::int64_t{3}},
         "„1.5“ · x" + QString::fromStdString(e_acute).repeated(29) + QChar(0x2026) +
             " · 3.00 Std.: kein gültiges Datum"},
    };
    for (const Case& c : cases) {
        const QString line = statement::left_out_line(c.entry);
        EXPECT_TRUE(line == c.line) << c.entry.id << ": " << line.toStdString();
    }
}

// A 10 MB activity prints to its bound: the statement stays a few pages.
TEST_F(StatementTest, ATenMegabyteActivityIsPrintedToTheBound) {
    std::string activity;
    for (int i = 0; activity.size() < 10'000'000; ++i)
        activity += "Wort" + std::to_string(i) + " ";
    const auto words = pdf::words(write(
        {{std::string("2025-03-05"), activity, 1.0}, {std::string("2025-03-06"), "Danach", 2.0}}));
    EXPECT_LE(pdf::page_count(words), 10);
    EXPECT_NE(pdf::find(words, "Danach"), nullptr);
    EXPECT_NE(pdf::find(words, "3.00"), nullptr);
    const QString text = pdf::text(words);
    EXPECT_TRUE(text.contains(QChar(0x2026))) << text.right(200).toStdString();
}

} // namespace
