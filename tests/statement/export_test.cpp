// The month export on a database and a statements' folder in a temporary
// folder, with a viewer that records what it is to open.
#include "core/monat.h"
#include "statement/export.h"
#include "statement/statement.h"
#include "store/store.h"
#include "tests/statement/pdf_reader.h"
#include "tests/statement/recording_viewer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testing_support::RecordingViewer;

// The message of the StatementError that `work` throws, or "" when none.
template <typename Work> std::string failure_of(Work&& work) {
    // Only StatementError is caught: any other exception leaves this helper and gtest reports it
    // as a test failure. An empty result means `work` finished without throwing, so a comparison
    // with an expected message then fails visibly.
    try {
        work();
    } catch (const statement::StatementError& error) {
        return error.what();
    }
    return {};
}

// Each test gets a fresh temporary root holding the database file and the path of a "home" folder.
// The fixture never creates that home folder, so the tests that expect the statements' and year
// folders to exist rely on the export creating them.
class ExportTest : public ::testing::Test {
protected:
    // The root is checked first because the store's database path and `home` are both derived from
    // it. The database is initialised before any test inserts entries.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        store.init_db();
    }

    // The month and year arrive as (monat, jahr), but the span is built as {jahr, monat}, the
    // order core::Monat takes, as in Monat{2025, 3}.
    statement::ExportResult export_month(int monat, int jahr) {
        return statement::erstelle_und_oeffne_pdf(seams(), {jahr, monat});
    }
    // The seams are rebuilt on every call, so a later change to `home` (as in
    // FailuresSayWhyInGerman) reaches the next export. The third member is left as an empty
    // QString.
    statement::ExportSeams seams() const { return {store, folder(), QString(), viewer}; }
    // An empty home yields an empty folder rather than "/Einsatzbelege", so the export sees no
    // statements' folder at all. FailuresSayWhyInGerman checks that nothing then appears at the
    // file system's root.
    QString folder() const { return home.isEmpty() ? QString() : home + "/Einsatzbelege"; }
    QString year_dir(int jahr) const { return home + "/Einsatzbelege/" + QString::number(jahr); }

    // Members are initialised in declaration order, so `root` must come first: `home` and the
    // store's path are computed from it.
    QTemporaryDir root;
    QString home = root.filePath("home");
    store::Store store{root.filePath("ehrenamt_daten.db").toStdString()};
    // mutable because the const seams() hands out the viewer, which records every path it is asked
    // to open.
    mutable RecordingViewer viewer;
};

// Every blank, tab, newline, carriage return, DEL, U+2028 and NUL becomes one underscore, and a
// slash becomes an underscore while the dots stay. A trailing blank is kept as a trailing
// underscore, not trimmed. An empty name leaves nothing between "03_" and ".pdf".
TEST(StatementFileName, ReplacesBlanksSlashesAndControlCharacters) {
    const std::tuple<QString, int, int, QString> cases[] = {
        {"Vorname Nachname", 3, 2025, "Abrechnung_2025_03_Vorname_Nachname.pdf"},
        {"Vorname Zweitname Nachname", 11, 2024,
         "Abrechnung_2024_11_Vorname_Zweitname_Nachname.pdf"},
        {"Vorname ", 1, 2025, "Abrechnung_2025_01_Vorname_.pdf"},
        {"Vorname\tNachname", 3, 2025, "Abrechnung_2025_03_Vorname_Nachname.pdf"},
        {"Vor\nname\r\x7f\u2028x", 3, 2025, "Abrechnung_2025_03_Vor_name___x.pdf"},
        {"../../x", 3, 2025, "Abrechnung_2025_03_.._.._x.pdf"},
        {QString("a") + QChar(0) + "b", 3, 2025, "Abrechnung_2025_03_a_b.pdf"},
        {"", 3, 2025, "Abrechnung_2025_03_.pdf"},
    };
    // The span is passed as {jahr, monat}, so "3, 2025" in a case becomes {2025, 3}.
    for (const auto& [user, monat, jahr, expected] : cases)
        EXPECT_EQ(statement::statement_file_name(user, {jahr, monat}), expected);
    EXPECT_EQ(statement::statement_dir("/home/anna/Einsatzbelege", 2025),
              "/home/anna/Einsatzbelege/2025");
    EXPECT_EQ(statement::year_statement_file_name("Anna B", 2025),
              "Jahresnachweis_2025_Anna_B.pdf");
    EXPECT_EQ(statement::csv_file_name("Anna B", core::Monat{2025, 3}),
              "Einsaetze_2025_03_Anna_B.csv");
    // A single month gives _YYYY_MM, a whole year gives only _YYYY, and no span (nullopt) gives
    // "alle".
    EXPECT_EQ(statement::csv_file_name("Anna B", core::MonthSpan::year(2025)),
              "Einsaetze_2025_Anna_B.csv");
    EXPECT_EQ(statement::csv_file_name("Anna B", std::nullopt), "Einsaetze_alle_Anna_B.csv");
}

// Each name is cut to at most 225 bytes and never inside a grapheme. A multi-byte character or a
// combining sequence that would cross the limit is dropped whole.
TEST(StatementFileName, LongNamesAreCutBelowTheSaveFilesLimitAtAGraphemeEnd) {
    // "Abrechnung_2025_03_" and ".pdf" leave 225 of the 248 bytes for the name.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // 4 bytes, a surrogate pair
    const QString umlaut = QString::fromUtf8("\xC3\xA4");        // 2 bytes
    const QString e_acute = QString::fromUtf8("e\xCC\x81");      // e + combining acute, 3 bytes
    const QString family =
        QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"
                          "\xE2\x80\x8D\xF0\x9F\x91\xA7"); // 18 bytes, one grapheme
    // Worked cuts: 56 emoji take 224 bytes, since a 57th would need 228. With a leading "a" the
    // total is 1 + 224 = 225. 112 umlauts take 224 bytes. 75 e-acutes take exactly 225, but after
    // an "a" only 74 fit (223), because a 75th would reach 226. 12 families take 216, and a 13th
    // would reach 234. The 100 leading blanks become underscores and count toward the 225 bytes.
    const std::pair<QString, QString> cases[] = {
        {QString(225, 'a'), QString(225, 'a')},
        {QString(226, 'a'), QString(225, 'a')},
        {QString(500, 'a'), QString(225, 'a')},
        {QString(100, ' ') + QString(200, 'b'), QString(100, '_') + QString(125, 'b')},
        {emoji.repeated(70), emoji.repeated(56)},
        {"a" + emoji.repeated(70), "a" + emoji.repeated(56)},
        {umlaut.repeated(200), umlaut.repeated(112)},
        {"a" + umlaut.repeated(200), "a" + umlaut.repeated(112)},
        {e_acute.repeated(100), e_acute.repeated(75)},
        {"a" + e_acute.repeated(100), "a" + e_acute.repeated(74)},
        {family.repeated(20), family.repeated(12)},
    };
    // The input's length is streamed with each expectation to tell the failing case apart.
    for (const auto& [user, name] : cases) {
        const QString file_name = statement::statement_file_name(user, {2025, 3});
        EXPECT_EQ(file_name, "Abrechnung_2025_03_" + name + ".pdf") << user.size();
        // This holds for every case, not only for those whose expected name is at the limit.
        EXPECT_LE(file_name.toUtf8().size(), statement::max_file_name_bytes);
    }
}

// Only the March 2025 and December 2024 entries belong to tested months. The cases run in order on
// one store, and every case after the first saves its own profile before exporting.
TEST_F(ExportTest, WritesTheMonthIntoTheYearFolderAndOpensIt) {
    store.insert_entry("2025-03-05", "Platzpflege", 2.5);
    store.insert_entry("2024-12-24", "Weihnachtsfeier", 4.0);
    store.insert_entry("2025-02-10", "Februar", 1.0); // in neither month
    struct Case {
        std::optional<std::pair<QString, QString>> profile; // none stored
        int monat, jahr;
        QString file_name;
        QString title;
    };
    const Case cases[] = {
        {std::nullopt, 3, 2025, "Abrechnung_2025_03_Unbekannt.pdf", "Zeitaufwand Unbekannt"},
        {std::pair{"Vorname Nachname", "TSV"}, 3, 2025, "Abrechnung_2025_03_Vorname_Nachname.pdf",
         "Zeitaufwand Vorname Nachname"},
        {std::pair{"Vorname Zweitname Nachname", "TSV"}, 12, 2024,
         "Abrechnung_2024_12_Vorname_Zweitname_Nachname.pdf",
         "Zeitaufwand Vorname Zweitname Nachname"},
        {std::pair{"Vorname ", "TSV"}, 3, 2025, "Abrechnung_2025_03_Vorname_.pdf",
         "Zeitaufwand Vorname"},
        {std::pair{"Vorname\tNachname", "TSV"}, 3, 2025, "Abrechnung_2025_03_Vorname_Nachname.pdf",
         "Zeitaufwand Vorname Nachname"},
        {std::pair{"../../x", "TSV"}, 3, 2025, "Abrechnung_2025_03_.._.._x.pdf",
         "Zeitaufwand ../../x"},
    };
    // The viewer records across the whole loop, so this list grows with each case and is compared
    // in full each time. An export that opened a file twice, or not at all, shows up here.
    QStringList opened;
    for (const Case& c : cases) {
        if (c.profile)
            store.save_profile(c.profile->first.toStdString(), c.profile->second.toStdString());
        const auto result = export_month(c.monat, c.jahr);
        // December 2024 lands in the 2024 folder, the other cases in 2025.
        const QString expected = year_dir(c.jahr) + "/" + c.file_name;
        EXPECT_TRUE(result.success) << c.file_name.toStdString();
        EXPECT_EQ(result.text, expected);
        ASSERT_TRUE(QFile::exists(expected)) << expected.toStdString();

        const QString text = pdf::text(pdf::words(expected));
        // The title keeps the name as typed apart from blanks: "Vorname " loses its trailing blank
        // and the tab reads as one blank, while the file name keeps an underscore for each.
        EXPECT_TRUE(text.startsWith(c.title)) << text.toStdString();
        EXPECT_TRUE(text.contains(c.monat == 3 ? "Abrechnung für März 2025 "
                                               : "Abrechnung für Dezember 2024 "))
            << text.toStdString();
        EXPECT_FALSE(text.contains("Februar")) << text.toStdString();
        // With no saved profile the title continues with "Sportverein". A saved profile's second
        // value appears there instead, as the long-name test shows with "TSV".
        if (!c.profile) {
            EXPECT_TRUE(text.contains("Zeitaufwand Unbekannt Sportverein")) << text.toStdString();
        }

        opened << expected; // absolute, once per export
        EXPECT_EQ(viewer.opened, opened);
    }
    // The slash stayed inside the year folder: the home folder holds nothing else.
    EXPECT_EQ(QDir(home).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{"Einsatzbelege"});
}

// The title carries all 509 characters, while the file name is the cut one that
// statement_file_name produces for the same name.
TEST_F(ExportTest, ALongNameStillExportsAndItsTitleKeepsTheWholeName) {
    // 30 copies of the 17-character "Vorname Nachname " make 510 characters; trimming the last
    // blank leaves 509.
    const QString user = QStringLiteral("Vorname Nachname ").repeated(30).trimmed(); // 509 chars
    store.save_profile(user.toStdString(), "TSV");
    store.insert_entry("2025-03-05", "Platzpflege", 1.0);
    const auto result = export_month(3, 2025);
    ASSERT_TRUE(result.success);
    EXPECT_TRUE(QFile::exists(result.text));
    EXPECT_EQ(result.text, year_dir(2025) + "/" + statement::statement_file_name(user, {2025, 3}));
    const QString text = pdf::text(pdf::words(result.text));
    EXPECT_TRUE(text.startsWith("Zeitaufwand " + user + " TSV")) << text.toStdString();
}

// The second export of the same month writes to the same path, so the year folder still holds one
// file. The viewer is started once per export.
TEST_F(ExportTest, ExportingTwiceReplacesTheFileAndStartsTheViewerAgain) {
    store.save_profile("Vorname Nachname", "TSV");
    store.insert_entry("2025-03-05", "Erster", 1.0);
    const auto first = export_month(3, 2025);
    ASSERT_TRUE(first.success);

    store.insert_entry("2025-03-06", "Zweiter", 2.0);
    const auto second = export_month(3, 2025); // the folder exists now
    ASSERT_TRUE(second.success);
    EXPECT_EQ(second.text, first.text);
    const QString text = pdf::text(pdf::words(second.text));
    EXPECT_TRUE(text.contains("Erster")) << text.toStdString();
    EXPECT_TRUE(text.contains("Zweiter")) << text.toStdString();
    // 1.00 + 2.00 = 3.00: the replaced file totals both entries, so it was built from the store's
    // current contents.
    EXPECT_TRUE(text.contains("3.00")) << text.toStdString();
    EXPECT_EQ(viewer.opened, QStringList({first.text, first.text}));
    EXPECT_EQ(QDir(year_dir(2025)).entryList(QDir::Files),
              QStringList{QFileInfo(first.text).fileName()});
}

// A month with no entries still creates the year folder, but writes no file into it and starts no
// viewer.
TEST_F(ExportTest, EmptyMonthLeavesTheFolderOnly) {
    store.insert_entry("2025-02-28", "Februar", 1.0);
    const auto result = export_month(3, 2025);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.text, "Keine Daten gefunden.");
    EXPECT_TRUE(QDir(year_dir(2025)).exists());
    EXPECT_TRUE(QDir(year_dir(2025)).isEmpty());
    EXPECT_TRUE(viewer.opened.isEmpty());
}

TEST_F(ExportTest, AViewerThatCannotStartLeavesTheFileAllTheSame) {
    store.insert_entry("2025-03-05", "Platzpflege", 1.0);
    // With starts set to none the recording viewer reports that no viewer could be started. The
    // export still counts as a success because the file was written.
    viewer.starts = statement::Viewer::none;
    const auto result = export_month(3, 2025);
    EXPECT_TRUE(result.success);
    EXPECT_TRUE(QFile::exists(year_dir(2025) + "/Abrechnung_2025_03_Unbekannt.pdf"));
}

// okular first, as always; the desktop's PDF program only when okular
// cannot be started.
TEST(SystemViewer, OkularFirstThenTheDesktopsProgram) {
    struct Case {
        bool okular_starts, desktop_starts;
        statement::Viewer opened;
        QStringList tried;
    };
    // okular is tried first in every case. The desktop program is tried only when okular fails,
    // and a failing desktop program yields Viewer::none.
    for (const Case& c : {Case{true, true, statement::Viewer::okular, {"okular"}},
                          Case{false, true, statement::Viewer::desktop, {"okular", "desktop"}},
                          Case{false, false, statement::Viewer::none, {"okular", "desktop"}}}) {
        QStringList tried;
        // Builds one launcher per program. Each launcher checks the path it receives, appends its
        // name to `tried` (captured by reference) and reports whether it started.
        const auto start = [&](const char* name, bool starts) {
            return [&tried, name, starts](const QString& path) {
                EXPECT_EQ(path, "/home/erika/Einsatzbelege/2025/Abrechnung.pdf");
                tried << name;
                return starts;
            };
        };
        statement::SystemViewer viewer(start("okular", c.okular_starts),
                                       start("desktop", c.desktop_starts));
        EXPECT_EQ(viewer.open("/home/erika/Einsatzbelege/2025/Abrechnung.pdf"), c.opened);
        EXPECT_EQ(tried, c.tried);
    }
}

// 1e308 + 1e308 exceeds the largest double (about 1.8e308), so the month's total cannot be
// computed. The export then throws an error naming the "Gesamtsumme".
TEST_F(ExportTest, AMonthWhoseTotalIsBeyondADoubleKeepsTheEarlierFileAndStartsNoViewer) {
    store.insert_entry("2025-03-05", "Platzpflege", 1.0);
    const auto first = export_month(3, 2025);
    ASSERT_TRUE(first.success);
    const QByteArray before = pdf::bytes(first.text);

    store.insert_entry("2025-03-07", "Danach", 1e308);
    store.insert_entry("2025-03-08", "Danach", 1e308);
    EXPECT_NE(failure_of([&] { export_month(3, 2025); }).find("Gesamtsumme"), std::string::npos);
    EXPECT_EQ(pdf::bytes(first.text), before);
    // The earlier PDF is byte for byte unchanged, no second file (such as a leftover temporary
    // one) remains beside it, and the viewer count stays at one.
    EXPECT_EQ(QDir(year_dir(2025)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
    EXPECT_EQ(viewer.opened.size(), 1);
}

// Entries of the month that no statement can print (a date that is no plain
// day, hours that are no number) are left out: the rest is printed, the
// statement names them under its total, and the result names them by entry,
// with every entry whose date is no plain day outside the month.
TEST_F(ExportTest, UnprintableEntriesAreLeftOutAndNamedInTheStatementAndTheResult) {
    using namespace std::string_literals;
    store.save_profile("Vorname Nachname", "TSV");
    // Entries go through apply_change so that date and hours can be any core::Value (a text, or
    // none), which insert_entry cannot express. The ASSERT inside this lambda only returns from
    // the lambda itself.
    const auto add = [&](std::int64_t id, core::Value datum, core::Value stunden) {
        ASSERT_EQ(store.apply_change({id, std::nullopt,
                                      core::StoredEntry{id, std::move(datum),
                                                         "Eintrag " + std::to_string(id),
                                                         std::move(stunden)}}),
                  store::Checked::written);
    };
    add(1, "2025-03-05"s, 2.5);
    add(2, "2025-03-07 10:00"s, 1.0);      // in March, with a time of day
    add(3, "2025-03-09"s, "1,5"s);         // hours stored as a text
    add(4, "2025-03-10"s, std::monostate{}); // no hours
    add(5, "15.03.2025"s, 3.0);            // in no month
    add(6, "2025-03-11"s, 4.0);

    const auto result = export_month(3, 2025);
    ASSERT_TRUE(result.success);
    const QString text = pdf::text(pdf::words(result.text));
    // Only entries 1 and 6 are printed: 2.50 + 4.00 = 6.50.
    EXPECT_TRUE(text.contains("05.03.2025 Eintrag 1 2.50 11.03.2025 Eintrag 6 4.00 "
                              "GESAMTSUMME 6.50"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Nicht enthalten (Datum oder Stunden nicht druckbar, im "
                              "Einsatzbuch zu berichtigen): "
                              "„2025-03-07 10:00“ · Eintrag 2 · 1.00 Std.: kein gültiges Datum "
                              "„2025-03-09“ · Eintrag 3 · „1,5“ Std.: keine gültige Stundenzahl "
                              "„2025-03-10“ · Eintrag 4 · ohne Stunden: keine gültige Stundenzahl"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("15.03.2025")) << "an entry of no month is not the month's";

    // Three entries of the month are left out (2, 3 and 4), while four are named. Entry 5, whose
    // date is in no month, is named as outside rather than left out.
    EXPECT_EQ(result.left_out, 3u);
    EXPECT_EQ(result.named_total, 4u);
    std::vector<std::pair<std::int64_t, statement::NamedEntry::Why>> named;
    for (const statement::NamedEntry& entry : result.named)
        named.emplace_back(entry.entry.id, entry.why);
    using Why = statement::NamedEntry::Why;
    EXPECT_EQ(named, (std::vector<std::pair<std::int64_t, Why>>{
                         {2, Why::left_out}, {3, Why::left_out}, {4, Why::left_out},
                         {5, Why::outside}}));
    EXPECT_EQ(viewer.opened, QStringList{result.text});

    // The year's statement leaves out the same and says so under its overview.
    const auto year = statement::erstelle_jahresnachweis(seams(), 2025);
    ASSERT_TRUE(year.success);
    EXPECT_EQ(year.left_out, 3u);
    const QString year_text = pdf::text(pdf::words(year.text));
    EXPECT_TRUE(year_text.contains("März 2 6.50 GESAMTSUMME 2 6.50 Nicht enthalten"))
        << year_text.toStdString();

    // A month of such entries alone writes no statement and names them.
    for (const std::int64_t id : {1, 6})
        store.delete_entry(id);
    // With only unprintable entries left and the earlier PDF removed, the export fails with its
    // own message, different from the empty month's. It still reports the three left out and
    // writes no file.
    QFile::remove(result.text);
    const auto none = export_month(3, 2025);
    EXPECT_FALSE(none.success);
    EXPECT_EQ(none.text, "Keine druckbaren Einträge gefunden.");
    EXPECT_EQ(none.left_out, 3u);
    EXPECT_FALSE(QFile::exists(result.text));
}

// Only January and November 2025 count: 2.00 + 1.50 = 3.50 over 2 entries. The 2024 entry and the
// date "2025", which names no month, stay out.
TEST_F(ExportTest, YearStatementOfTheYearsMonthsOpensInTheViewer) {
    store.save_profile("Vorname Nachname", "TSV");
    store.insert_entry("2025-01-10", "Neujahrsputz", 2.0);
    store.insert_entry("2025-11-05", "Laubfegen", 1.5);
    store.insert_entry("2024-12-24", "Weihnachtsfeier", 4.0); // another year
    store.insert_entry("2025", "Ohne Monat", 8.0);            // in no month
    const auto result = statement::erstelle_jahresnachweis(seams(), 2025);
    ASSERT_TRUE(result.success);
    EXPECT_EQ(result.text, year_dir(2025) + "/Jahresnachweis_2025_Vorname_Nachname.pdf");
    EXPECT_EQ(viewer.opened, QStringList{result.text});
    const QString text = pdf::text(pdf::words(result.text));
    EXPECT_TRUE(text.contains("Januar 1 2.00 November 1 1.50 GESAMTSUMME 2 3.50"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("Weihnachtsfeier") || text.contains("Ohne Monat"))
        << text.toStdString();

    // A year without entries fails with the empty month's message, leaves the 2023 folder without
    // entries, and opens nothing more.
    const auto empty = statement::erstelle_jahresnachweis(seams(), 2023);
    EXPECT_FALSE(empty.success);
    EXPECT_EQ(empty.text, "Keine Daten gefunden.");
    EXPECT_TRUE(QDir(year_dir(2023)).isEmpty());
    EXPECT_EQ(viewer.opened.size(), 1);
}

// Every failure carries one German sentence saying why, for the window's
// status line.
TEST_F(ExportTest, FailuresSayWhyInGerman) {
    // A plain file named like the year folder makes creating that folder fail.
    store.insert_entry("2025-03-05", "Platzpflege", 1.0);
    ASSERT_TRUE(QDir(home).mkpath("Einsatzbelege"));
    QFile blocker(year_dir(2025)); // a file where the year's folder belongs
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(failure_of([&] { export_month(3, 2025); }),
              ("Der Ordner „" + year_dir(2025) +
               "“ kann nicht angelegt werden: An der Stelle von „" + year_dir(2025) +
               "“ liegt eine Datei.")
                  .toStdString());
    // The year statement fails on the same blocker with the same message.
    EXPECT_EQ(failure_of([&] { statement::erstelle_jahresnachweis(seams(), 2025); }),
              failure_of([&] { export_month(3, 2025); }));
    // Neither failure removed or replaced the blocking file.
    EXPECT_EQ(QDir(home + "/Einsatzbelege").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"2025"});
    EXPECT_TRUE(QFileInfo(year_dir(2025)).isFile());
    QFile::remove(year_dir(2025));

    // The database path lies in folders that do not exist, so reading it fails. The CSV export of
    // all entries (nullopt) reports that failure.
    const store::Store broken{root.filePath("kein/ordner/db").toStdString()};
    EXPECT_TRUE(failure_of([&] {
                    statement::exportiere_csv({broken, folder(), QString(), viewer}, std::nullopt);
                }).starts_with("Die Datenbank kann nicht gelesen werden: "));

    // Without a home folder nothing is made at the file system's root.
    const bool at_root_before = QFileInfo::exists("/Einsatzbelege");
    // An empty home makes folder() empty. Comparing against `at_root_before` keeps the check valid
    // whether or not "/Einsatzbelege" already existed.
    home.clear();
    EXPECT_EQ(failure_of([&] { export_month(3, 2025); }),
              "Der Ordner für die Abrechnungen kann nicht angelegt werden: Kein Benutzerordner "
              "bekannt.");
    EXPECT_EQ(QFileInfo::exists("/Einsatzbelege"), at_root_before);
    EXPECT_TRUE(viewer.opened.isEmpty());
}

TEST(WriteFailure, NamesAFullDisk) {
    QTemporaryDir dir;
    const QString file = dir.filePath("a.pdf");
    // 2^62 bytes is far more than any disk holds, so the message speaks of too little free space;
    // the text after "(" is not checked. With 10 bytes the given reason is passed on, followed by
    // a full stop.
    const QString full = statement::write_failure(file, qint64(1) << 62, "No space left on device");
    EXPECT_TRUE(full.startsWith("Die Datei „" + file +
                                "“ kann nicht geschrieben werden: Auf dem "
                                "Datenträger ist nicht genug Platz frei ("))
        << full.toStdString();
    EXPECT_EQ(statement::write_failure(file, 10, "Input/output error"),
              "Die Datei „" + file + "“ kann nicht geschrieben werden: Input/output error.");
}

// A device that takes only part of what it is given, as a full disk does.
class ShortDevice : public QIODevice {
public:
    // Unbuffered, so each write from write_all reaches writeData directly with no Qt buffer in
    // between.
    explicit ShortDevice(qint64 room) : room_(room) {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    QByteArray taken;

protected:
    // The device is write-only; any read fails.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        // Once the room is used up, every write fails and sets the error string that the message
        // quotes.
        if (room_ == 0) {
            setErrorString("No space left on device");
            return -1;
        }
        // A partial write: with room 999 and 1000 bytes offered, 999 are taken and the room drops
        // to 0.
        const qint64 n = std::min(size, room_);
        taken.append(data, n);
        room_ -= n;
        return n;
    }

private:
    qint64 room_;
};

TEST(WriteAll, ADeviceThatTakesLessFailsWithItsReason) {
    const QByteArray bytes(1000, 'x');
    // Room 0 fails on the first write with the device's error string. Room 999 yields the message
    // counting 999 of 1000 bytes.
    for (const qint64 room : {qint64(0), qint64(999)}) {
        ShortDevice device(room);
        EXPECT_EQ(failure_of([&] { statement::write_all(device, bytes, "/nirgends/a.pdf"); }),
                  room == 0 ? "Die Datei „/nirgends/a.pdf“ kann nicht geschrieben werden: No space "
                              "left on device."
                            : "Die Datei „/nirgends/a.pdf“ kann nicht geschrieben werden: Nur "
                              "999 von 1000 Bytes wurden geschrieben.")
            << room;
    }
    // Exactly enough room: all 1000 bytes arrive unchanged.
    ShortDevice roomy(1000);
    statement::write_all(roomy, bytes, "/nirgends/a.pdf");
    EXPECT_EQ(roomy.taken, bytes);
}

// A name as long as a file name may be (255 bytes with its prefix and
// extension) is cut so that QSaveFile's temporary file beside it fits too:
// the month exports a second time and replaces the first file.
TEST_F(ExportTest, ALongestNameExportsTwice) {
    // 255 − 23 = 232 characters; with the 19-byte prefix and ".pdf" the file name would be exactly
    // 255 bytes.
    const QString user(255 - 23, 'a');
    ASSERT_EQ(("Abrechnung_2025_03_" + user + ".pdf").toUtf8().size(), 255);
    store.save_profile(user.toStdString(), "TSV");
    store.insert_entry("2025-03-05", "Erster", 1.0);
    const auto first = export_month(3, 2025);
    ASSERT_TRUE(first.success);
    // The name is cut to 225 bytes, giving a 248-byte file name and leaving 7 bytes below 255 for
    // the temporary file written beside it.
    EXPECT_EQ(QFileInfo(first.text).fileName().toUtf8().size(), 248);
    store.insert_entry("2025-03-06", "Zweiter", 2.0);
    const auto second = export_month(3, 2025);
    ASSERT_TRUE(second.success);
    EXPECT_EQ(second.text, first.text);
    EXPECT_TRUE(pdf::text(pdf::words(second.text)).contains("Zweiter"));
}

} // namespace
