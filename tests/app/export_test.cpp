#include "tests/app/app_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace testing_app {
namespace {

class ExportTest : public AppTest {
protected:
    void choose(app::App& window, const QString& label) {
        window.findChild<QComboBox*>(QStringLiteral("period"))->setCurrentText(label);
    }
    // Triggers the menu action with this text (its mnemonic included).
    void trigger(app::App& window, const QString& text) {
        for (QAction* action : window.findChildren<QAction*>())
            if (action->text() == text) {
                action->trigger();
                return;
            }
        ADD_FAILURE() << "no action " << text.toStdString();
    }
};

// The drop-down's texts, in order.
QStringList items_of(app::App& window) {
    auto* box = window.findChild<QComboBox*>(QStringLiteral("period"));
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

TEST_F(ExportTest, EarlierMonthsAndYearsWithEntriesAreItemsNewestFirst) {
    store_profile("Vorname Nachname", "TSV Beispiel");
    const char* dates[] = {
        "2025-03-05",       "2025-02-10", // this month and last: the fixed labels
        "2025-01-20",       "2024-12-05", "2024-12-24",
        "2024-11-30 10:00",                       // a date with a time still counts in November
        "2023-13-01",       "heute",      "2023", // in no month
        "2025-04-01",                             // a later month
    };
    for (const char* datum : dates)
        db().insert_entry(datum, "Training", 1.5);
    auto& window = open(QDate(2025, 3, 15));
    EXPECT_EQ(items_of(window),
              (QStringList{"Alle anzeigen", "Aktueller Monat", "Letzter Monat", "Januar 2025",
                           "Dezember 2024", "November 2024", "Jahr 2025", "Jahr 2024",
                           "Einträge ohne gültiges Datum"}));
    EXPECT_EQ(window.filter_var, "Aktueller Monat");

    // An earlier month lists and exports as "Aktueller Monat" does.
    choose(window, "Dezember 2024");
    EXPECT_EQ(window.entries().rowCount(), 2);
    window.export_pdf();
    const QString december = home() + "/Einsatzbelege/2024/Abrechnung_2024_12_Vorname_Nachname.pdf";
    EXPECT_TRUE(QFileInfo(december).isFile());
    EXPECT_EQ(viewer->opened, QStringList{december});
    EXPECT_EQ(window.lbl_status->text(), "PDF für Dezember 2024 geschrieben: " + december +
                                             " — in Okular geöffnet — 4 Einträge ohne gültiges "
                                             "Datum außerhalb");

    // A save in another month adds its item; the chosen month stays chosen.
    window.ent_date->setText("2024-10-01");
    window.ent_task->setText("Herbstputz");
    window.ent_hours->setText("2");
    window.save();
    EXPECT_EQ(items_of(window).mid(3),
              (QStringList{"Januar 2025", "Dezember 2024", "November 2024", "Oktober 2024",
                           "Jahr 2025", "Jahr 2024",
                           "Einträge ohne gültiges Datum"}));
    EXPECT_EQ(window.filter_var, "Dezember 2024");

    // Once the chosen month has no entries, its item goes and the list shows
    // every entry; undo brings the item back.
    window.delete_(window.entries().row(0).id);
    EXPECT_EQ(window.filter_var, "Dezember 2024");
    window.delete_(window.entries().row(0).id);
    EXPECT_EQ(items_of(window).mid(3), (QStringList{"Januar 2025", "November 2024",
                                                    "Oktober 2024", "Jahr 2025", "Jahr 2024",
                           "Einträge ohne gültiges Datum"}));
    EXPECT_EQ(window.filter_var, "Alle anzeigen");
    window.undo();
    EXPECT_EQ(items_of(window).mid(3),
              (QStringList{"Januar 2025", "Dezember 2024", "November 2024", "Oktober 2024",
                           "Jahr 2025", "Jahr 2024",
                           "Einträge ohne gültiges Datum"}));
    EXPECT_EQ(window.filter_var, "Alle anzeigen");
}

// A chosen year lists its entries with their total; the export button, the
// year statement and the CSV file follow it, and the button says so.
TEST_F(ExportTest, AChosenYearIsListedAndExportedWhole) {
    store_profile("Vorname Nachname", "TSV Beispiel");
    for (const char* datum : {"2023-12-31", "2024-01-01", "2024-06-15", "2024-12-31 10:00",
                              "2025-01-01", "31.12.2024"})
        db().insert_entry(datum, "Training", 1.5);
    auto& window = open(QDate(2025, 3, 15));
    auto* button = window.findChild<QPushButton*>(QStringLiteral("export"));
    EXPECT_EQ(button->toolTip(), "Schreibt die Abrechnung für März 2025 und öffnet sie");
    choose(window, "Jahr 2024");
    EXPECT_EQ(column(app::EntryModel::datum_column),
              (QStringList{"2024-12-31 10:00", "2024-06-15", "2024-01-01"}));
    EXPECT_EQ(window.lbl_total->text(), "Gesamtstunden: 4.50 h");
    EXPECT_EQ(window.lbl_status->text(), "Jahr 2024 · Gesamtstunden: 4.50 h · 1 Eintrag ohne "
                                         "gültiges Datum nicht enthalten");
    EXPECT_EQ(window.lbl_status->spoken(), "Jahr 2024, Gesamt 4,5, 1 nicht gezählt");
    EXPECT_EQ(button->text(), "PDF Export (Okular)");
    EXPECT_EQ(button->toolTip(), "Schreibt den Jahresnachweis 2024 und öffnet ihn");

    // A change inside the year moves its row and the total, one outside it does not.
    window.ent_date->setText("2024-03-01");
    window.ent_task->setText("Kasse");
    window.ent_hours->setText("2");
    window.save();
    window.ent_date->setText("2023-03-01");
    window.ent_task->setText("Kasse");
    window.ent_hours->setText("2");
    window.save();
    EXPECT_EQ(column(app::EntryModel::datum_column),
              (QStringList{"2024-12-31 10:00", "2024-06-15", "2024-03-01", "2024-01-01"}));
    EXPECT_EQ(window.lbl_total->text(), "Gesamtstunden: 6.50 h");

    // Its statement, without the date with a time, names the German date
    // outside every month.
    window.delete_(window.entries().row(0).id);
    const QString folder = home() + "/Einsatzbelege/2024/";
    const QString year = folder + "Jahresnachweis_2024_Vorname_Nachname.pdf";
    button->click();
    EXPECT_EQ(viewer->opened, QStringList{year});
    EXPECT_EQ(window.lbl_status->text(), "Jahresnachweis 2024 geschrieben: " + year +
                                             " — in Okular geöffnet — 1 Eintrag ohne gültiges "
                                             "Datum außerhalb");
    trigger(window, "&Jahresnachweis erstellen");
    EXPECT_EQ(viewer->opened, (QStringList{year, year}));

    trigger(window, "&CSV exportieren");
    const QString csv = folder + "Einsaetze_2024_Vorname_Nachname.csv";
    EXPECT_EQ(window.lbl_status->text(), "CSV-Datei für das Jahr 2024 geschrieben: " + csv +
                                             " — 1 Eintrag ohne gültiges Datum außerhalb");
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count("\n"), 4) << "the header and the year's three entries";
}

TEST_F(ExportTest, YearStatementAndCsvFromTheFileMenu) {
    store_profile("Vorname Nachname", "TSV Beispiel");
    for (const char* datum : {"2024-12-05", "2025-01-20", "2025-03-05"})
        db().insert_entry(datum, "Training", 1.5);
    auto& window = open(QDate(2025, 3, 15));
    const QString folder = home() + "/Einsatzbelege/2025/";

    choose(window, "Letzter Monat"); // February: the year is 2025 all the same
    trigger(window, "&Jahresnachweis erstellen");
    const QString year = folder + "Jahresnachweis_2025_Vorname_Nachname.pdf";
    EXPECT_TRUE(QFileInfo(year).isFile());
    EXPECT_EQ(viewer->opened, QStringList{year});
    EXPECT_EQ(window.lbl_status->text(),
              "Jahresnachweis 2025 geschrieben: " + year + " — in Okular geöffnet");

    trigger(window, "&CSV exportieren"); // February has no entries
    EXPECT_EQ(window.lbl_status->text(),
              "Keine Einträge im Februar 2025: keine CSV-Datei geschrieben");
    ASSERT_EQ(dialogs->infos.size(), 1u);
    EXPECT_EQ(dialogs->infos[0].text, "Keine Daten gefunden.");

    choose(window, "Aktueller Monat");
    trigger(window, "&CSV exportieren");
    const QString march = folder + "Einsaetze_2025_03_Vorname_Nachname.csv";
    EXPECT_EQ(window.lbl_status->text(), "CSV-Datei für März 2025 geschrieben: " + march);
    EXPECT_TRUE(QFileInfo(march).isFile());

    choose(window, "Alle anzeigen");
    trigger(window, "&CSV exportieren");
    const QString all = home() + "/Einsatzbelege/Einsaetze_alle_Vorname_Nachname.csv";
    EXPECT_EQ(window.lbl_status->text(), "CSV-Datei aller Einträge geschrieben: " + all);
    QFile file(all);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count("Training"), 3);
    EXPECT_EQ(viewer->opened.size(), 1) << "a CSV file opens no viewer";

    // Failures name the year and the reason.
    QDir(home() + "/Einsatzbelege").removeRecursively();
    QFile blocker(home() + "/Einsatzbelege");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    trigger(window, "&Jahresnachweis erstellen");
    EXPECT_TRUE(window.lbl_status->text().startsWith(
        "Jahresnachweis 2025 nicht geschrieben: Der Ordner „" + home() + "/Einsatzbelege/2025“"))
        << window.lbl_status->text().toStdString();
}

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

// A failed export opens no box, but the status line names the month and
// the reason; an earlier statement of the month is left as it was.
TEST_F(ExportTest, FailedExportSaysWhyInTheStatusLineAndLeavesTheWindowUsable) {
    store_profile("Vorname Nachname", "TSV Beispiel");
    db().insert_entry("2025-02-10", "Training", 1.0);
    auto& window = open(QDate(2025, 3, 15));
    choose(window, "Letzter Monat");
    window.export_pdf();
    const QString earlier = home() + "/Einsatzbelege/2025/Abrechnung_2025_02_Vorname_Nachname.pdf";
    EXPECT_EQ(window.lbl_status->text(),
              "PDF für Februar 2025 geschrieben: " + earlier + " — in Okular geöffnet");
    QFile file(earlier);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray earlier_content = file.readAll();
    file.close();

    // A folder that cannot be made says so; a viewer that does not start, too.
    QDir(home() + "/Einsatzbelege").removeRecursively();
    QFile blocker(home() + "/Einsatzbelege");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    choose(window, "Aktueller Monat");
    window.export_pdf();
    EXPECT_EQ(window.lbl_status->text(),
              "PDF für März 2025 nicht geschrieben: Der Ordner „" + home() +
                  "/Einsatzbelege/2025“ kann nicht angelegt werden: An der Stelle von „" + home() +
                  "/Einsatzbelege“ liegt eine Datei.");
    QFile::remove(home() + "/Einsatzbelege");
    db().insert_entry("2025-03-01", "Training", 1.0);
    // Without okular the desktop's PDF program opens it; the line says which.
    viewer->starts = statement::Viewer::desktop;
    window.export_pdf();
    EXPECT_TRUE(window.lbl_status->text().endsWith(
        "Abrechnung_2025_03_Vorname_Nachname.pdf — mit dem Standardprogramm für PDF geöffnet"))
        << window.lbl_status->text().toStdString();
    viewer->starts = statement::Viewer::none;
    window.export_pdf();
    EXPECT_TRUE(window.lbl_status->text().endsWith(
        "Abrechnung_2025_03_Vorname_Nachname.pdf — kein PDF-Programm konnte gestartet werden"))
        << window.lbl_status->text().toStdString();

    choose(window, "Letzter Monat");
    window.ent_date->setText("2025-02-10");
    window.ent_task->setText("Danach");
    window.ent_hours->setText("1");
    window.save();
    EXPECT_TRUE(dialogs->errors.empty());
    EXPECT_EQ(window.entries().rowCount(), 2);
}

// An export that leaves entries out says how many in the status line and
// lists them by entry; the one chosen is loaded into the form. Entries
// without a valid date outside the month are named too.
TEST_F(ExportTest, WhatAnExportLeavesOutIsListedAndOpensInTheForm) {
    store_profile("Vorname Nachname", "TSV Beispiel");
    db().insert_entry("2025-03-05", "Training", 1.5);
    db().insert_entry("2025-03-07 10:00", "Mit Uhrzeit", 2.0); // in March, no plain day
    db().insert_entry("15.03.2025", "Deutsch geschrieben", 3.0); // in no month
    auto& window = open(QDate(2025, 3, 15));

    QSignalSpy heard(window.lbl_status, &app::StatusLine::said);
    window.export_pdf(); // closes the list without a choice
    const QString path = home() + "/Einsatzbelege/2025/Abrechnung_2025_03_Vorname_Nachname.pdf";
    EXPECT_EQ(window.lbl_status->text(),
              "PDF für März 2025 geschrieben: " + path +
                  " — in Okular geöffnet — 1 Eintrag nicht enthalten, 1 Eintrag ohne gültiges "
                  "Datum außerhalb");
    // The status bar's name, when read again; the list that opens at once
    // reads what was written instead, and nothing waits for it to close.
    EXPECT_EQ(window.lbl_status->spoken(), "Geschrieben, 2 Einträge zu prüfen");
    EXPECT_EQ(heard.count(), 0);
    ASSERT_EQ(dialogs->choices.size(), 1u);
    EXPECT_EQ(dialogs->choices[0].title, "Einträge prüfen");
    EXPECT_EQ(dialogs->choices[0].text,
              "PDF für März 2025 geschrieben und in Okular geöffnet. 1 Eintrag nicht enthalten, "
              "1 Eintrag ohne gültiges Datum außerhalb. Bearbeiten lädt den gewählten Eintrag ins "
              "Formular.");
    EXPECT_EQ(dialogs->choices[0].entries,
              (QStringList{"2025-03-07 10:00 · Mit Uhrzeit · 2.00 h — nicht enthalten: kein "
                           "gültiges Datum",
                           "15.03.2025 · Deutsch geschrieben · 3.00 h — außerhalb: kein gültiges "
                           "Datum"}));
    // Heard without the marks and units of the eye.
    for (const QString& spoken : dialogs->choices[0].spoken)
        EXPECT_FALSE(spoken.contains(u'·') || spoken.contains(" h ")) << spoken.toStdString();
    EXPECT_TRUE(dialogs->choices[0].spoken.value(0).endsWith(
        "2 Stunden, nicht enthalten: kein gültiges Datum"))
        << dialogs->choices[0].spoken.value(0).toStdString();
    EXPECT_FALSE(window.edit_id);

    dialogs->choose = 1;
    window.export_pdf();
    ASSERT_EQ(dialogs->choices.size(), 2u);
    EXPECT_EQ(window.edit_id, std::optional<std::int64_t>(3));
    EXPECT_EQ(window.ent_date->text(), "15.03.2025");
    EXPECT_EQ(window.ent_task->text(), "Deutsch geschrieben");
    EXPECT_EQ(window.btn_save->text(), "Update");

    // A CSV file holds the entry as stored and names it; a month of such
    // entries alone writes no statement, and lists them all the same.
    window.cancel_edit();
    dialogs->choose.reset();
    window.export_csv();
    EXPECT_TRUE(window.lbl_status->text().endsWith(
        " — 1 Eintrag mit ungültigem Datum oder Stunden, 1 Eintrag ohne gültiges Datum außerhalb"))
        << window.lbl_status->text().toStdString();
    window.delete_(1);
    window.export_pdf();
    EXPECT_EQ(window.lbl_status->text(),
              "Keine druckbaren Einträge im März 2025: kein PDF geschrieben — 1 Eintrag nicht "
              "enthalten, 1 Eintrag ohne gültiges Datum außerhalb");
    EXPECT_EQ(dialogs->choices.size(), 4u);
    EXPECT_TRUE(dialogs->infos.empty());
}

} // namespace
} // namespace testing_app
