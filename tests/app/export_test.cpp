#include "tests/app/app_fixture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

namespace testing_app {
namespace {

class ExportTest : public AppTest {
protected:
    void choose(app::App& window, const QString& label) {
        window.findChild<QComboBox*>(QStringLiteral("period"))->setCurrentText(label);
    }
};

TEST_F(ExportTest, ExportsTheMonthChosenByFilterAndDate) {
    struct Case {
        QDate today;
        QString label;
        QString file; // under ~/Einsatzbelege
    };
    store_profile("Vorname Nachname", "TSV Beispiel");
    for (const char* datum : {"2024-12-05", "2025-01-20", "2025-02-05", "2025-03-05"})
        db().insert_entry(datum, "Training", 1.5);

    for (const Case& c : {
             Case{{2025, 3, 15}, "Aktueller Monat", "2025/Abrechnung_2025_03_Vorname_Nachname.pdf"},
             Case{{2025, 3, 15}, "Letzter Monat", "2025/Abrechnung_2025_02_Vorname_Nachname.pdf"},
             Case{{2025, 3, 15}, "Alle anzeigen", "2025/Abrechnung_2025_02_Vorname_Nachname.pdf"},
             Case{{2025, 1, 10}, "Letzter Monat", "2024/Abrechnung_2024_12_Vorname_Nachname.pdf"},
             Case{{2025, 1, 10}, "Alle anzeigen", "2024/Abrechnung_2024_12_Vorname_Nachname.pdf"},
         }) {
        SCOPED_TRACE((c.label + " " + c.today.toString(Qt::ISODate)).toStdString());
        auto& window = open(c.today);
        choose(window, c.label);
        const QString path = home() + "/Einsatzbelege/" + c.file;
        QFile::remove(path);

        window.export_pdf();
        EXPECT_TRUE(dialogs->infos.empty());
        EXPECT_TRUE(QFileInfo(path).isFile());
        EXPECT_EQ(viewer->opened, QStringList{path}) << "the absolute path";
        close();
    }
}

TEST_F(ExportTest, EmptyMonthIsToldAndWritesNothing) {
    store_profile("Vorname Nachname", "TSV Beispiel");
    db().insert_entry("2025-03-05", "Training", 1.5);
    auto& window = open(QDate(2025, 3, 15));
    choose(window, "Letzter Monat");

    window.export_pdf();
    ASSERT_EQ(dialogs->infos.size(), 1u);
    EXPECT_EQ(dialogs->infos[0].text, "Keine Daten gefunden.");
    EXPECT_TRUE(QFileInfo(home() + "/Einsatzbelege/2025").isDir());
    EXPECT_TRUE(QDir(home() + "/Einsatzbelege/2025").isEmpty());
    EXPECT_TRUE(viewer->opened.isEmpty());
}

TEST_F(ExportTest, FailedExportShowsNothingAndLeavesTheWindowUsable) {
    store_profile("Vorname Nachname", "TSV Beispiel");
    db().insert_entry("2025-02-30", "Training", 1.5); // in February for SQLite, no real day
    auto& window = open(QDate(2025, 3, 15));
    choose(window, "Letzter Monat");

    window.export_pdf();
    EXPECT_TRUE(dialogs->infos.empty());
    EXPECT_TRUE(dialogs->errors.empty());
    EXPECT_TRUE(QDir(home() + "/Einsatzbelege/2025").isEmpty());
    EXPECT_TRUE(viewer->opened.isEmpty());

    window.ent_date->setText("2025-02-10");
    window.ent_task->setText("Danach");
    window.ent_hours->setText("1");
    window.save();
    EXPECT_TRUE(dialogs->errors.empty());
    EXPECT_EQ(window.entries().rowCount(), 2);
}

} // namespace
} // namespace testing_app
