// The CSV file: its cells for awkward values, the whole file written from a
// database that holds every storage class, and the file read back by a real
// CSV reader.
#include "statement/csv.h"
#include "statement/export.h"
#include "store/store.h"
#include "tests/statement/recording_viewer.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using Kind = store::EinsatzListe::Kind;

TEST(Csv, TextCellsAreQuotedKeptFromFormulasAndValidUtf8) {
    using namespace std::string_literals;
    const std::pair<std::string, std::string> cases[] = {
        {"Platzpflege", "\"Platzpflege\""},
        {"", "\"\""},
        {"Müll & Grün", "\"Müll & Grün\""},
        {"Aufbau, Kuchenverkauf", "\"Aufbau, Kuchenverkauf\""},
        {"a;b\tc", "\"a;b\tc\""},
        {"sagt \"hallo\"", "\"sagt \"\"hallo\"\"\""},
        {"zwei\r\nZeilen", "\"zwei\r\nZeilen\""},
        {"=SUMME(A1;A2)", "\"'=SUMME(A1;A2)\""},
        {"+49 170", "\"'+49 170\""},
        {"-5", "\"'-5\""},
        {"@heute", "\"'@heute\""},
        {"\tEingerückt", "\"'\tEingerückt\""},
        {"\rWagenrücklauf", "\"'\rWagenrücklauf\""},
        {"a=b", "\"a=b\""},
        // Control characters as in file names; C1 controls too.
        {"a\0b\x01\x1f\x7f"s, "\"a_b___\""},
        {"x\xC2\x85y", "\"x_y\""},
        // Bytes that are no UTF-8 as the list shows them: U+FFFD each.
        {"Gr\xF6\xDF" "e", "\"Gr\xEF\xBF\xBD\xEF\xBF\xBD" "e\""},
        {"\xE2\x82", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xC0\xAF\"", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"\"\""},
        {"\xF0\x9F\x98\x80 \xE2\x82\xAC", "\"\xF0\x9F\x98\x80 \xE2\x82\xAC\""},
    };
    for (const auto& [text, cell] : cases) {
        const std::string made = statement::csv_text_cell(text);
        EXPECT_EQ(made, cell) << text;
        EXPECT_TRUE(QByteArrayView(made).isValidUtf8()) << text;
    }
}

TEST(Csv, HoursAreNumbersWithADecimalCommaOrTheTextTheListShows) {
    const auto real = [](double v) { return store::ValueView{Kind::real, 0, v, {}}; };
    const auto text = [](std::string_view v) { return store::ValueView{Kind::text, 0, 0.0, v}; };
    const std::pair<store::ValueView, std::string> cases[] = {
        {real(3.0), "\"3,00\""},
        {real(2.5), "\"2,50\""},
        {real(-1.5), "\"-1,50\""},
        {real(1e-5), "\"0,00\""},
        {real(-1e-5), "\"0,00\""},
        {real(2.675), "\"2,67\""},
        {real(2.125), "\"2,12\""},
        {real(1234567.891), "\"1234567,89\""},
        {store::ValueView{Kind::integer, 7, 0.0, {}}, "\"7,00\""},
        {real(std::numeric_limits<double>::infinity()), "\"inf\""},
        {store::ValueView{}, "\"\""},
        {text("1,5"), "\"1,5\""},
        {text("-"), "\"'-\""},
        {store::ValueView{Kind::blob, 0, 0.0, "\xff"}, "\"\xEF\xBF\xBD\""},
    };
    for (const auto& [stunden, cell] : cases)
        EXPECT_EQ(statement::csv_hours_cell(stunden), cell) << cell;
}

class CsvFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        store.init_db();
        store.save_profile("Vorname Nachname", "TSV");
    }
    // Adds an entry exactly as given, storage classes included.
    void add(core::Value datum, core::Value taetigkeit, core::Value stunden) {
        ASSERT_EQ(store.apply_change({next_id, std::nullopt,
                                      core::StoredEntry{next_id, std::move(datum),
                                                         std::move(taetigkeit), std::move(stunden)}}),
                  store::Checked::written);
        ++next_id;
    }
    statement::ExportSeams seams() { return {store, root.filePath("Einsatzbelege"), {}, viewer}; }
    static QByteArray read(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }

    QTemporaryDir root;
    store::Store store{root.filePath("ehrenamt_daten.db").toStdString()};
    testing_support::RecordingViewer viewer;
    std::int64_t next_id = 1;
};

// Every storage class in every column, as another program may leave them:
// the file holds each row, is valid UTF-8, and names the rows a spreadsheet
// cannot read as a day and a number.
TEST_F(CsvFileTest, EveryEntryIsWrittenAsTheListShowsItAndTheOddOnesAreNamed) {
    using namespace std::string_literals;
    add("2025-03-06"s, "Kasse; \"Heimspiel\"\nzweite Zeile"s, -0.5);
    add(core::Blob{"2025-03-09"}, "Blob"s, core::Blob{"2\x00"s});
    add("2025-03-07 10:00"s, "=SUMME(A1)"s, 1.0);
    add(std::int64_t{2024}, core::Blob{"Gr\xF6\xDF" "e\0x"s}, std::monostate{});
    add("2025-03-08"s, std::monostate{}, "1,5"s);
    add("2025-03-05"s, "Aufbau, Kuchenverkauf"s, 4.5); // added last, written in date order

    const statement::ExportResult all = statement::exportiere_csv(seams(), std::nullopt);
    ASSERT_TRUE(all.success);
    EXPECT_EQ(all.text, root.filePath("Einsatzbelege/Einsaetze_alle_Vorname_Nachname.csv"))
        << "in the statements' folder itself";
    const QByteArray bytes = read(all.text);
    EXPECT_TRUE(QByteArrayView(bytes).isValidUtf8());
    EXPECT_EQ(bytes, "\xEF\xBB\xBF\"Datum\";\"Tätigkeit\";\"Stunden\"\r\n"
                     "\"2024\";\"Gr\xEF\xBF\xBD\xEF\xBF\xBD" "e_x\";\"\"\r\n"
                     "\"2025-03-05\";\"Aufbau, Kuchenverkauf\";\"4,50\"\r\n"
                     "\"2025-03-06\";\"Kasse; \"\"Heimspiel\"\"\nzweite Zeile\";\"-0,50\"\r\n"
                     "\"2025-03-07 10:00\";\"'=SUMME(A1)\";\"1,00\"\r\n"
                     "\"2025-03-08\";\"\";\"1,5\"\r\n"
                     "\"2025-03-09\";\"Blob\";\"2_\"\r\n");

    // Named: the number date without hours, the date with a time, the text
    // hours and the BLOB date with BLOB hours; oldest first.
    EXPECT_EQ(all.as_stored, 4u);
    EXPECT_EQ(all.named_total, 4u);
    ASSERT_EQ(all.named.size(), 4u);
    const std::tuple<std::int64_t, bool, bool> named[] = {
        {4, true, true}, {3, true, false}, {5, false, true}, {2, true, true}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(all.named[i].why, statement::NamedEntry::Why::as_stored);
        EXPECT_EQ(all.named[i].entry.id, std::get<0>(named[i])) << i;
        EXPECT_EQ(all.named[i].bad_date, std::get<1>(named[i])) << i;
        EXPECT_EQ(all.named[i].bad_hours, std::get<2>(named[i])) << i;
    }
}

TEST_F(CsvFileTest, AMonthAndAYearGoIntoTheYearsFolderAndNameOddDatesOutsideThem) {
    using namespace std::string_literals;
    add("2025-03-05"s, "März"s, 1.0);
    add("2025-11-20"s, "November"s, 2.0);
    add("2024-12-24"s, "Vorjahr"s, 4.0);
    add("15.03.2025"s, "Deutsch geschrieben"s, 3.0); // in no month
    add("2025-03-20 18:00"s, "Mit Uhrzeit"s, 1.5);  // in March, no plain day

    const auto month = statement::exportiere_csv(seams(), core::Monat{2025, 3});
    ASSERT_TRUE(month.success);
    EXPECT_EQ(month.text,
              root.filePath("Einsatzbelege/2025/Einsaetze_2025_03_Vorname_Nachname.csv"));
    EXPECT_EQ(read(month.text), "\xEF\xBB\xBF\"Datum\";\"Tätigkeit\";\"Stunden\"\r\n"
                                "\"2025-03-05\";\"März\";\"1,00\"\r\n"
                                "\"2025-03-20 18:00\";\"Mit Uhrzeit\";\"1,50\"\r\n");
    ASSERT_EQ(month.named.size(), 2u);
    EXPECT_EQ(month.named[0].why, statement::NamedEntry::Why::as_stored);
    EXPECT_EQ(month.named[0].entry.id, 5);
    EXPECT_EQ(month.named[1].why, statement::NamedEntry::Why::outside);
    EXPECT_EQ(month.named[1].entry.id, 4);

    const auto year = statement::exportiere_csv(seams(), core::MonthSpan::year(2025));
    ASSERT_TRUE(year.success);
    EXPECT_EQ(year.text, root.filePath("Einsatzbelege/2025/Einsaetze_2025_Vorname_Nachname.csv"));
    EXPECT_EQ(read(year.text), "\xEF\xBB\xBF\"Datum\";\"Tätigkeit\";\"Stunden\"\r\n"
                               "\"2025-03-05\";\"März\";\"1,00\"\r\n"
                               "\"2025-03-20 18:00\";\"Mit Uhrzeit\";\"1,50\"\r\n"
                               "\"2025-11-20\";\"November\";\"2,00\"\r\n");
    EXPECT_EQ(year.named_total, 2u);

    // A year or month without entries writes nothing, not even over an
    // earlier file.
    const auto empty = statement::exportiere_csv(seams(), core::MonthSpan::year(2023));
    EXPECT_FALSE(empty.success);
    EXPECT_EQ(empty.text, "Keine Daten gefunden.");
    EXPECT_TRUE(QDir(root.filePath("Einsatzbelege/2023")).isEmpty());
    EXPECT_TRUE(viewer.opened.isEmpty()) << "a CSV file opens no viewer";
}

// The file read back by Python's csv module as a German spreadsheet reads
// it: ';' between fields, and every field quoted (a field outside quotes
// would come back as a number, or fail), so that a comma or a tab, which
// LibreOffice's default import also splits at, never splits a cell. Three
// columns in every row, and hours that read as German numbers.
TEST_F(CsvFileTest, ARealCsvReaderFindsThreeColumnsAndNumbersInTheHours) {
    using namespace std::string_literals;
    add("2025-03-05"s, "Aufbau, Kuchenverkauf"s, 4.5);
    add("2025-03-06"s, "Tab\tund ; Semikolon"s, -0.5);
    add("2025-03-07"s, "=SUMME(A1)"s, 1234.25);
    add("2025-03-08"s, "zwei\r\nZeilen \"zitiert\""s, 0.1 + 0.2);
    add("2025-03-09"s, core::Blob{"\xff\0"s}, std::int64_t{3});
    const auto result = statement::exportiere_csv(seams(), std::nullopt);
    ASSERT_TRUE(result.success);

    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    ASSERT_FALSE(python.isEmpty()) << "python3 is missing: scripts/setup.sh installs it";
    const char* script = R"(
import csv, re, sys
with open(sys.argv[1], encoding='utf-8-sig', errors='strict', newline='') as f:
    rows = list(csv.reader(f, delimiter=';', quoting=csv.QUOTE_NONNUMERIC, strict=True))
for i, row in enumerate(rows):
    assert all(isinstance(field, str) for field in row), row
    hours = row[2]
    if i > 0:
        assert re.fullmatch(r'-?[0-9]+,[0-9][0-9]', hours), hours
        hours = '%.2f' % float(hours.replace(',', '.'))
    print(len(row), repr(row[0]), repr(row[1]), hours, sep='|')
)";
    QProcess reader;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
    reader.setProcessEnvironment(environment);
    reader.start(python, {QStringLiteral("-c"), QString::fromUtf8(script), result.text});
    ASSERT_TRUE(reader.waitForFinished(30000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(reader.readAllStandardOutput()),
              "3|'Datum'|'Tätigkeit'|Stunden\n"
              "3|'2025-03-05'|'Aufbau, Kuchenverkauf'|4.50\n"
              "3|'2025-03-06'|'Tab\\tund ; Semikolon'|-0.50\n"
              "3|'2025-03-07'|\"'=SUMME(A1)\"|1234.25\n"
              "3|'2025-03-08'|'zwei\\r\\nZeilen \"zitiert\"'|0.30\n"
              "3|'2025-03-09'|'\uFFFD_'|3.00\n");
}

} // namespace
