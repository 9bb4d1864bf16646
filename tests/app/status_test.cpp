// The status line answers every action of the window with one line.
#include "app/entry_text.h"
#include "app/message.h"
#include "tests/app/app_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <functional>

namespace testing_app {
namespace {

class StatusTest : public AppTest {};

TEST_F(StatusTest, EachActionLeavesItsLine) {
    store_profile();
    auto& window = open(QDate(2025, 3, 15));
    QSignalSpy said(window.lbl_status, &app::StatusLine::said);
    const auto period = [&](const char* label) {
        window.findChild<QComboBox*>(QStringLiteral("period"))->setCurrentText(label);
    };
    const auto type = [&](const char* datum, const char* taetigkeit, const char* stunden) {
        window.ent_date->setText(datum);
        window.ent_task->setText(taetigkeit);
        window.ent_hours->setText(stunden);
        window.save();
    };
    struct Step {
        const char* label;
        std::function<void()> action;
        QString line;   // shown, and in the tooltip
        QString spoken; // what a screen reader hears
    };
    const std::vector<Step> steps = {
        {"save", [&] { type("2025-03-14", "Platzpflege", "2,5"); },
         "Gespeichert: 14.03.2025 · Platzpflege · 2.50 h — Gesamtstunden: 2.50 h",
         "Gespeichert: Platzpflege, 2,5 Stunden, Gesamt 2,5"},
        {"save outside the period", [&] { type("1.2.25", "", "1"); },
         "Gespeichert: 01.02.2025 · ohne Tätigkeit · 1.00 h — nicht in der Liste „Aktueller "
         "Monat“",
         "Gespeichert: ohne Tätigkeit, 1. Februar, 1 Stunde, nicht in der Liste"},
        {"save refused", [&] { type("2025-03-14", "x", "2h"); },
         "Nicht gespeichert: Stunden „2h“ sind keine Zahl",
         "Nicht gespeichert: Stunden „2h“ sind keine Zahl"},
        {"save without hours", [&] { type("2025-03-14", "x", " "); },
         "Nicht gespeichert: Keine Stunden eingegeben",
         "Nicht gespeichert: Keine Stunden eingegeben"},
        {"date refused", [&] { type("2025-02-29", "x", "2"); },
         "Nicht gespeichert: Kein gültiges Datum: „2025-02-29“ — der Februar 2025 hat 28 Tage",
         "Nicht gespeichert: Kein gültiges Datum, der Februar hat 28 Tage"},
        {"hours not confirmed",
         [&] {
             dialogs->answer_yes = false;
             type("2025-03-14", "x", "24,5");
             dialogs->answer_yes = true;
         },
         "Nicht gespeichert: 24,5 Stunden nicht bestätigt",
         "Nicht gespeichert: 24,5 Stunden nicht bestätigt"},
        {"load", [&] { window.edit(window.entries().row(0)); },
         "Bearbeiten: 14.03.2025 · Platzpflege · 2.50 h — Eingabetaste speichert, Escape bricht ab",
         "Bearbeiten: Platzpflege. Eingabetaste speichert, Escape bricht ab"},
        {"update", [&] { type("2025-03-14", "Platzpflege", "3"); },
         "Geändert: 14.03.2025 · Platzpflege · 3.00 h — Gesamtstunden: 3.00 h",
         "Geändert: Platzpflege, 3 Stunden, Gesamt 3"},
        {"undo", [&] { window.undo(); },
         "Rückgängig gemacht: Änderung an 14.03.2025 · Platzpflege · 3.00 h — "
         "Strg+Umschalt+Z wiederholt — Gesamtstunden: 2.50 h",
         "Rückgängig: Änderung an Platzpflege, Gesamt 2,5"},
        {"redo", [&] { window.redo(); },
         "Wiederholt: Änderung an 14.03.2025 · Platzpflege · 3.00 h — Strg+Z macht es "
         "rückgängig — Gesamtstunden: 3.00 h",
         "Wiederholt: Änderung an Platzpflege, Gesamt 3"},
        {"edit left by undo",
         [&] {
             window.edit(window.entries().row(0));
             window.undo();
         },
         "Bearbeiten abgebrochen: 14.03.2025 · Platzpflege · 3.00 h bleibt unverändert",
         "Bearbeiten abgebrochen, Platzpflege bleibt unverändert"},
        {"delete declined",
         [&] {
             dialogs->answer_yes = false;
             window.delete_(window.entries().row(0).id);
             dialogs->answer_yes = true;
         },
         "Nicht gelöscht: 14.03.2025 · Platzpflege · 3.00 h", "Nicht gelöscht: Platzpflege"},
        {"delete", [&] { window.delete_(window.entries().row(0).id); },
         "Gelöscht: 14.03.2025 · Platzpflege · 3.00 h — Gesamtstunden: 0.00 h — Strg+Z holt den "
         "Eintrag zurück",
         "Gelöscht: Platzpflege, Gesamt 0. Steuerung Z holt ihn zurück"},
        {"period with entries", [&] { period("Letzter Monat"); },
         "Februar 2025 · Gesamtstunden: 1.00 h", "Februar 2025, Gesamt 1"},
        {"empty period", [&] { period("Aktueller Monat"); }, "Keine Einträge im März 2025",
         "Keine Einträge im März 2025"},
        {"export of an empty month", [&] { window.export_pdf(); },
         "Keine Einträge im März 2025: kein PDF geschrieben",
         "Keine Einträge im März 2025: kein PDF geschrieben"},
        {"profile",
         [&] {
             dialogs->answers = {QString("Max Muster"), QString("SV Nord")};
             window.change_settings();
         },
         "Profil gespeichert: Max Muster · SV Nord", "Profil gespeichert: Max Muster, SV Nord"},
        {"profile with an empty answer",
         [&] {
             dialogs->answers = {QString("Max Muster"), QString()};
             window.change_settings();
         },
         "Profil nicht geändert: Name und Verein müssen beide ausgefüllt sein",
         "Profil nicht geändert: Name und Verein müssen beide ausgefüllt sein"},
        {"profile cancelled", [&] { window.change_settings(); }, "Profil nicht geändert",
         "Profil nicht geändert"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        said.clear();
        step.action();
        EXPECT_EQ(window.lbl_status->text(), step.line);
        EXPECT_EQ(window.lbl_status->toolTip(), step.line);
        ASSERT_FALSE(said.isEmpty());
        EXPECT_EQ(said.last()[0].toString(), step.spoken);
        EXPECT_EQ(window.lbl_status->spoken(), step.spoken);
    }
    // The empty list says the same in its middle; the boxes are the design's.
    EXPECT_EQ(window.scroll->empty_text(), "Keine Einträge im März 2025");
    ASSERT_EQ(dialogs->questions.size(), 3u);
    EXPECT_EQ(dialogs->questions[0].text, "24,5 Stunden an einem Tag speichern?");
    EXPECT_EQ(dialogs->questions[2].text, "Eintrag entfernen?");
    EXPECT_EQ(dialogs->questions[2].detail, "14.03.2025 · Platzpflege · 3.00 h");
    EXPECT_EQ(dialogs->questions[2].spoken_detail, "Platzpflege, gestern, 3 Stunden");
    EXPECT_EQ(dialogs->errors.size(), 3u);
    EXPECT_EQ(dialogs->infos.size(), 1u);
}

// What a screen reader hears of the values in a message: each is written for
// the ear, while the status line shows it as before.
TEST(SpokenFormTest, ValuesAreWrittenForTheEar) {
    const QDate today(2026, 12, 14);
    struct Case {
        const char* label;
        app::Message message;
        QString shown;
        QString spoken;
    };
    const Case cases[] = {
        {"today", app::day_message("2026-12-14", today), "14.12.2026", "heute"},
        {"yesterday", app::day_message("2026-12-13", today), "13.12.2026", "gestern"},
        {"this year", app::day_message("2026-03-05", today), "05.03.2026", "5. März"},
        {"another year", app::day_message("2025-12-14", today), "14.12.2025",
         "14. Dezember 2025"},
        {"no plain day", app::day_message("2026-12-10 10:00", today), "2026-12-10 10:00",
         "2026-12-10 10:00"},
        {"no date", app::day_message("", today), "ohne Datum", "ohne Datum"},
        {"hours", app::hours_message(2.5), "2.50 h", "2,5 Stunden"},
        {"one hour", app::hours_message(1.0), "1.00 h", "1 Stunde"},
        {"no hours", app::hours_message(0.0), "0.00 h", "0 Stunden"},
        {"negative hours", app::hours_message(-1.5), "-1.50 h", "minus 1,5 Stunden"},
        {"rounded hours", app::hours_message(2.675), "2.67 h", "2,67 Stunden"},
        {"a file", app::file_message("/home/erika/Einsatzbelege/2026/Abrechnung_2026_12_E.pdf"),
         "/home/erika/Einsatzbelege/2026/Abrechnung_2026_12_E.pdf", "Abrechnung_2026_12_E.pdf"},
        {"a failure that names its file",
         app::reason_message("Die Datei „/home/e/Einsatzbelege/2026/A.pdf“ kann nicht geschrieben "
                             "werden: Keine Schreibrechte im Ordner „/home/e/Einsatzbelege/2026“."),
         "Die Datei „/home/e/Einsatzbelege/2026/A.pdf“ kann nicht geschrieben werden: Keine "
         "Schreibrechte im Ordner „/home/e/Einsatzbelege/2026“.",
         "Keine Schreibrechte im Ordner „2026“"},
        {"keys and marks",
         app::Message("Gespeichert: A · B — Strg+Umschalt+Z, Strg+Z, Entf, Esc, JJJJ-MM-TT"),
         "Gespeichert: A · B — Strg+Umschalt+Z, Strg+Z, Entf, Esc, JJJJ-MM-TT",
         "Gespeichert: A, B, Steuerung Umschalt Z, Steuerung Z, Entfernen, Escape, "
         "Jahr-Monat-Tag"},
        {"keys as Qt writes them untranslated", app::Message("Ctrl+Shift+Z, Del"),
         "Ctrl+Shift+Z, Del", "Steuerung Umschalt Z, Entfernen"},
        // A text the user typed is spoken as typed, marks and all.
        {"typed", app::Message::verbatim("Kasse · Strg+Z"), "Kasse · Strg+Z", "Kasse · Strg+Z"},
        {"an entry", app::entry_words("2026-12-01", "Aufbau", 3.0, today).line(),
         "01.12.2026 · Aufbau · 3.00 h", "Aufbau, 1. Dezember, 3 Stunden"},
        {"an entry of today", app::entry_words("2026-12-14", "Aufbau", 3.0, today).line(),
         "14.12.2026 · Aufbau · 3.00 h", "Aufbau, 3 Stunden"},
        // A long activity is heard up to its last whole word within 24
        // characters, shown up to 40.
        {"a long activity",
         app::entry_words("2026-12-14", "Jugendtraining der D-Jugend auf dem Nebenplatz", 1.0,
                          today)
             .activity,
         "Jugendtraining der D-Jugend auf dem Nebe…", "Jugendtraining der"},
        // Place markers are filled by number in either form, each once.
        {"markers",
         app::Message("%1 vor %2", "%2 nach %1")
             .arg(app::Message::verbatim("A%2"), app::Message::verbatim("B")),
         "A%2 vor B", "B nach A%2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.message.shown(), c.shown);
        EXPECT_EQ(c.message.spoken(), c.spoken);
    }
}

} // namespace
} // namespace testing_app
