// The month export on a database and a statements' folder in a temporary
// folder, with a viewer that records what it is to open.
#include "statement/export.h"
#include "tests/statement/pdf_reader.h"
#include "statement/statement.h"
#include "store/store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct RecordingViewer : statement::ViewerLauncher {
    QStringList opened; // every path it was asked to open, in order
    bool starts = true; // false: as if okular were missing
    bool open(const QString& absolute_path) override {
        opened << absolute_path;
        return starts;
    }
};

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        store.init_db();
    }

    statement::ExportErgebnis export_month(int monat, int jahr) {
        const QString folder = home.isEmpty() ? QString() : home + "/Einsatzbelege";
        return statement::erstelle_und_oeffne_pdf({store, folder, viewer}, monat, jahr);
    }
    QString year_dir(int jahr) const { return home + "/Einsatzbelege/" + QString::number(jahr); }

    QTemporaryDir root;
    QString home = root.filePath("home");
    store::Store store{root.filePath("ehrenamt_daten.db").toStdString()};
    RecordingViewer viewer;
};

TEST(StatementFileName, ReplacesBlanksSlashesAndNul) {
    const std::tuple<QString, int, int, QString> cases[] = {
        {"Vorname Nachname", 3, 2025, "Abrechnung_2025_03_Vorname_Nachname.pdf"},
        {"Vorname Zweitname Nachname", 11, 2024,
         "Abrechnung_2024_11_Vorname_Zweitname_Nachname.pdf"},
        {"Vorname ", 1, 2025, "Abrechnung_2025_01_Vorname_.pdf"},
        {"Vorname\tNachname", 3, 2025, "Abrechnung_2025_03_Vorname\tNachname.pdf"},
        {"../../x", 3, 2025, "Abrechnung_2025_03_.._.._x.pdf"},
        {QString("a") + QChar(0) + "b", 3, 2025, "Abrechnung_2025_03_a_b.pdf"},
        {"", 3, 2025, "Abrechnung_2025_03_.pdf"},
    };
    for (const auto& [user, monat, jahr, expected] : cases)
        EXPECT_EQ(statement::statement_file_name(user, monat, jahr), expected);
    EXPECT_EQ(statement::statement_dir("/home/anna/Einsatzbelege", 2025),
              "/home/anna/Einsatzbelege/2025");
}

TEST(StatementFileName, LongNamesAreCutToTheFileSystemsLimitAtACharacterEnd) {
    // "Abrechnung_2025_03_" and ".pdf" leave 232 bytes for the name.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // 4 bytes, a surrogate pair
    const QString umlaut = QString::fromUtf8("\xC3\xA4");        // 2 bytes
    const std::pair<QString, QString> cases[] = {
        {QString(232, 'a'), QString(232, 'a')},
        {QString(233, 'a'), QString(232, 'a')},
        {QString(500, 'a'), QString(232, 'a')},
        {QString(100, ' ') + QString(200, 'b'), QString(100, '_') + QString(132, 'b')},
        {emoji.repeated(70), emoji.repeated(58)},
        {"a" + emoji.repeated(70), "a" + emoji.repeated(57)},
        {umlaut.repeated(200), umlaut.repeated(116)},
        {"a" + umlaut.repeated(200), "a" + umlaut.repeated(115)},
    };
    for (const auto& [user, name] : cases) {
        const QString file_name = statement::statement_file_name(user, 3, 2025);
        EXPECT_EQ(file_name, "Abrechnung_2025_03_" + name + ".pdf") << user.size();
        EXPECT_LE(file_name.toUtf8().size(), statement::max_file_name_bytes);
    }
}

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
        {std::pair{"Vorname\tNachname", "TSV"}, 3, 2025, "Abrechnung_2025_03_Vorname\tNachname.pdf",
         "Zeitaufwand Vorname Nachname"},
        {std::pair{"../../x", "TSV"}, 3, 2025, "Abrechnung_2025_03_.._.._x.pdf",
         "Zeitaufwand ../../x"},
    };
    QStringList opened;
    for (const Case& c : cases) {
        if (c.profile)
            store.save_profile(c.profile->first.toStdString(), c.profile->second.toStdString());
        const auto result = export_month(c.monat, c.jahr);
        const QString expected = year_dir(c.jahr) + "/" + c.file_name;
        EXPECT_TRUE(result.erfolg) << c.file_name.toStdString();
        EXPECT_EQ(result.text, expected);
        ASSERT_TRUE(QFile::exists(expected)) << expected.toStdString();

        const QString text = pdf::text(pdf::words(expected));
        EXPECT_TRUE(text.startsWith(c.title)) << text.toStdString();
        EXPECT_TRUE(text.contains(c.monat == 3 ? "Abrechnung für März 2025 "
                                               : "Abrechnung für Dezember 2024 "))
            << text.toStdString();
        EXPECT_FALSE(text.contains("Februar")) << text.toStdString();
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

TEST_F(ExportTest, ALongNameStillExportsAndItsTitleKeepsTheWholeName) {
    const QString user = QStringLiteral("Vorname Nachname ").repeated(30).trimmed(); // 509 chars
    store.save_profile(user.toStdString(), "TSV");
    store.insert_entry("2025-03-05", "Platzpflege", 1.0);
    const auto result = export_month(3, 2025);
    ASSERT_TRUE(result.erfolg);
    EXPECT_TRUE(QFile::exists(result.text));
    EXPECT_EQ(result.text, year_dir(2025) + "/" + statement::statement_file_name(user, 3, 2025));
    const QString text = pdf::text(pdf::words(result.text));
    EXPECT_TRUE(text.startsWith("Zeitaufwand " + user + " TSV")) << text.toStdString();
}

TEST_F(ExportTest, ExportingTwiceReplacesTheFileAndStartsTheViewerAgain) {
    store.save_profile("Vorname Nachname", "TSV");
    store.insert_entry("2025-03-05", "Erster", 1.0);
    const auto first = export_month(3, 2025);
    ASSERT_TRUE(first.erfolg);

    store.insert_entry("2025-03-06", "Zweiter", 2.0);
    const auto second = export_month(3, 2025); // the folder exists now
    ASSERT_TRUE(second.erfolg);
    EXPECT_EQ(second.text, first.text);
    const QString text = pdf::text(pdf::words(second.text));
    EXPECT_TRUE(text.contains("Erster")) << text.toStdString();
    EXPECT_TRUE(text.contains("Zweiter")) << text.toStdString();
    EXPECT_TRUE(text.contains("3.00")) << text.toStdString();
    EXPECT_EQ(viewer.opened, QStringList({first.text, first.text}));
    EXPECT_EQ(QDir(year_dir(2025)).entryList(QDir::Files),
              QStringList{QFileInfo(first.text).fileName()});
}

TEST_F(ExportTest, EmptyMonthLeavesTheFolderOnly) {
    store.insert_entry("2025-02-28", "Februar", 1.0);
    const auto result = export_month(3, 2025);
    EXPECT_FALSE(result.erfolg);
    EXPECT_EQ(result.text, "Keine Daten gefunden.");
    EXPECT_TRUE(QDir(year_dir(2025)).exists());
    EXPECT_TRUE(QDir(year_dir(2025)).isEmpty());
    EXPECT_TRUE(viewer.opened.isEmpty());
}

TEST_F(ExportTest, AViewerThatCannotStartLeavesTheFileAllTheSame) {
    store.insert_entry("2025-03-05", "Platzpflege", 1.0);
    viewer.starts = false;
    const auto result = export_month(3, 2025);
    EXPECT_TRUE(result.erfolg);
    EXPECT_TRUE(QFile::exists(year_dir(2025) + "/Abrechnung_2025_03_Unbekannt.pdf"));
}

TEST_F(ExportTest, AnUnprintableMonthKeepsTheEarlierFileAndStartsNoViewer) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, double>> added;
        std::string named; // the error names the cause
    };
    const Case cases[] = {
        {"time of day", {{"2025-03-07 10:00", 1.0}}, "2025-03-07 10:00"},
        {"total beyond a double", {{"2025-03-07", 1e308}, {"2025-03-08", 1e308}}, "Gesamtsumme"},
    };
    for (const Case& c : cases) {
        QFile::remove(year_dir(2025) + "/Abrechnung_2025_03_Unbekannt.pdf");
        for (const store::Arbeitseinsatz& entry : store.list_entries())
            store.delete_entry(entry.id);
        store.insert_entry("2025-03-05", "Platzpflege", 1.0);
        viewer.opened.clear();
        const auto first = export_month(3, 2025);
        ASSERT_TRUE(first.erfolg) << c.what;
        const QByteArray before = pdf::bytes(first.text);

        for (const auto& [datum, stunden] : c.added)
            store.insert_entry(datum, "Danach", stunden);
        try {
            export_month(3, 2025);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const statement::StatementError& error) {
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos)
                << c.what << ": " << error.what();
        }
        EXPECT_EQ(pdf::bytes(first.text), before) << c.what;
        EXPECT_EQ(QDir(year_dir(2025)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1)
            << c.what;
        EXPECT_EQ(viewer.opened.size(), 1) << c.what;
    }
}

TEST_F(ExportTest, NoFolderForTheYearStopsTheExport) {
    store.insert_entry("2025-03-05", "Platzpflege", 1.0);
    ASSERT_TRUE(QDir(home).mkpath("Einsatzbelege"));
    QFile blocker(year_dir(2025)); // a file where the year's folder belongs
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(export_month(3, 2025), statement::StatementError);
    EXPECT_EQ(QDir(home + "/Einsatzbelege").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"2025"});
    EXPECT_TRUE(QFileInfo(year_dir(2025)).isFile());

    // Without a home folder nothing is made at the file system's root.
    const bool at_root_before = QFileInfo::exists("/Einsatzbelege");
    home.clear();
    EXPECT_THROW(export_month(3, 2025), statement::StatementError);
    EXPECT_EQ(QFileInfo::exists("/Einsatzbelege"), at_root_before);
    EXPECT_TRUE(viewer.opened.isEmpty());
}

} // namespace
