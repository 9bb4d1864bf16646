// The month export with the home folder, the database and the viewer in a
// temporary folder: a stand-in okular script records its arguments.
#include "export.h"
#include "pdf_reader.h"
#include "statement.h"
#include "store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using statement::erstelle_und_oeffne_pdf;

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        for (const char* folder : {"home", "work", "bin", "leer"})
            ASSERT_TRUE(QDir(root.path()).mkdir(folder));
        home = root.filePath("home");
        record = root.filePath("okular.txt");
        const QString script = root.filePath("bin/okular");
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n{ printf '%s' \"$#\"; for a in \"$@\"; do printf '|%s' \"$a\"; "
                   "done; echo; } >> '" +
                   record.toUtf8() + "'\n");
        file.close();
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        old_home = qgetenv("HOME");
        old_path = qgetenv("PATH");
        old_cwd = QDir::currentPath();
        qputenv("HOME", home.toUtf8());
        use_path(root.filePath("bin") + ":/usr/bin:/bin");
        ASSERT_TRUE(QDir::setCurrent(root.filePath("work")));
        store::init_db();
    }
    void TearDown() override {
        QDir::setCurrent(old_cwd);
        qputenv("HOME", old_home);
        qputenv("PATH", old_path);
    }
    static void use_path(const QString& path) { qputenv("PATH", path.toUtf8()); }

    QString year_dir(int jahr) const { return home + "/Einsatzbelege/" + QString::number(jahr); }

    // The viewer's recorded calls, one line each.
    QStringList recorded_calls() const {
        QFile file(record);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // The recorded calls once `expected` have arrived (at most five seconds);
    // for none expected, after a pause in which a stray call would show.
    QStringList viewer_calls(int expected) const {
        if (expected == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return recorded_calls();
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        QStringList calls = recorded_calls();
        while (calls.size() < expected && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            calls = recorded_calls();
        }
        return calls;
    }

    QTemporaryDir root;
    QString home, record;
    QByteArray old_home, old_path;
    QString old_cwd;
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
    EXPECT_EQ(statement::statement_dir("/home/anna", 2025), "/home/anna/Einsatzbelege/2025");
}

TEST_F(ExportTest, WritesTheMonthIntoTheYearFolderAndOpensIt) {
    store::insert_entry("2025-03-05", "Platzpflege", 2.5);
    store::insert_entry("2024-12-24", "Weihnachtsfeier", 4.0);
    store::insert_entry("2025-02-10", "Februar", 1.0); // in neither month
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
    int calls = 0;
    for (const Case& c : cases) {
        if (c.profile)
            store::save_profile(c.profile->first.toStdString(), c.profile->second.toStdString());
        const auto result = erstelle_und_oeffne_pdf(c.monat, c.jahr);
        const QString expected = year_dir(c.jahr) + "/" + c.file_name;
        EXPECT_TRUE(result.erfolg) << c.file_name.toStdString();
        EXPECT_EQ(result.text, expected);
        ASSERT_TRUE(QFile::exists(expected)) << expected.toStdString();

        const auto words = pdf::words(expected);
        const QString text = pdf::text(words);
        EXPECT_TRUE(text.startsWith(c.title)) << text.toStdString();
        EXPECT_TRUE(text.contains(c.monat == 3 ? "Abrechnung für März 2025 "
                                               : "Abrechnung für Dezember 2024 "))
            << text.toStdString();
        EXPECT_FALSE(text.contains("Februar")) << text.toStdString();
        if (!c.profile) {
            EXPECT_TRUE(text.contains("Zeitaufwand Unbekannt Sportverein")) << text.toStdString();
        }

        const QStringList viewer = viewer_calls(++calls);
        ASSERT_EQ(viewer.size(), calls);
        EXPECT_EQ(viewer.back(), "1|" + expected); // one argument, absolute
    }
    // The slash stayed inside the year folder: the home folder holds nothing else.
    EXPECT_EQ(QDir(home).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{"Einsatzbelege"});
}

TEST_F(ExportTest, ExportingTwiceReplacesTheFileAndStartsTheViewerAgain) {
    store::save_profile("Vorname Nachname", "TSV");
    store::insert_entry("2025-03-05", "Erster", 1.0);
    const auto first = erstelle_und_oeffne_pdf(3, 2025);
    ASSERT_TRUE(first.erfolg);
    ASSERT_EQ(viewer_calls(1).size(), 1);

    store::insert_entry("2025-03-06", "Zweiter", 2.0);
    const auto second = erstelle_und_oeffne_pdf(3, 2025); // the folder exists now
    ASSERT_TRUE(second.erfolg);
    EXPECT_EQ(second.text, first.text);
    const QString text = pdf::text(pdf::words(second.text));
    EXPECT_TRUE(text.contains("Erster")) << text.toStdString();
    EXPECT_TRUE(text.contains("Zweiter")) << text.toStdString();
    EXPECT_TRUE(text.contains("3.00")) << text.toStdString();
    EXPECT_EQ(viewer_calls(2), QStringList({"1|" + first.text, "1|" + first.text}));
    EXPECT_EQ(QDir(year_dir(2025)).entryList(QDir::Files),
              QStringList{QFileInfo(first.text).fileName()});
}

TEST_F(ExportTest, EmptyMonthLeavesTheFolderOnly) {
    store::insert_entry("2025-02-28", "Februar", 1.0);
    const auto result = erstelle_und_oeffne_pdf(3, 2025);
    EXPECT_FALSE(result.erfolg);
    EXPECT_EQ(result.text, "Keine Daten gefunden.");
    EXPECT_TRUE(QDir(year_dir(2025)).exists());
    EXPECT_TRUE(QDir(year_dir(2025)).isEmpty());
    EXPECT_TRUE(viewer_calls(0).isEmpty());
}

TEST_F(ExportTest, WithoutViewerTheFileIsWrittenAllTheSame) {
    store::insert_entry("2025-03-05", "Platzpflege", 1.0);
    use_path(root.filePath("leer"));
    const auto result = erstelle_und_oeffne_pdf(3, 2025);
    EXPECT_TRUE(result.erfolg);
    EXPECT_TRUE(QFile::exists(year_dir(2025) + "/Abrechnung_2025_03_Unbekannt.pdf"));
    EXPECT_TRUE(viewer_calls(0).isEmpty());
}

TEST_F(ExportTest, BadDateKeepsTheEarlierFileAndStartsNoViewer) {
    store::insert_entry("2025-03-05", "Platzpflege", 1.0);
    const auto first = erstelle_und_oeffne_pdf(3, 2025);
    ASSERT_TRUE(first.erfolg);
    ASSERT_EQ(viewer_calls(1).size(), 1);
    QFile file(first.text);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    store::insert_entry("2025-03-07 10:00", "Mit Uhrzeit", 1.0);
    try {
        erstelle_und_oeffne_pdf(3, 2025);
        ADD_FAILURE() << "no error";
    } catch (const statement::StatementError& error) {
        EXPECT_NE(std::string(error.what()).find("2025-03-07 10:00"), std::string::npos)
            << error.what();
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_EQ(QDir(year_dir(2025)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
    EXPECT_EQ(viewer_calls(0).size(), 1);
}

TEST_F(ExportTest, FileInPlaceOfTheYearFolderStopsTheExport) {
    store::insert_entry("2025-03-05", "Platzpflege", 1.0);
    ASSERT_TRUE(QDir(home).mkdir("Einsatzbelege"));
    QFile blocker(year_dir(2025));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(erstelle_und_oeffne_pdf(3, 2025), statement::StatementError);
    EXPECT_EQ(QDir(home + "/Einsatzbelege").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"2025"});
    EXPECT_TRUE(QFileInfo(year_dir(2025)).isFile());
    EXPECT_TRUE(viewer_calls(0).isEmpty());
}

} // namespace
