// The status line answers every action of the window with one line.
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
        QString line;
    };
    const std::vector<Step> steps = {
        {"save", [&] { type("2025-03-14", "Platzpflege", "2,5"); },
         "Gespeichert: 14.03.2025 · Platzpflege · 2.50 h — Gesamtstunden: 2.50 h"},
        {"save outside the period", [&] { type("1.2.25", "", "1"); },
         "Gespeichert: 01.02.2025 · ohne Tätigkeit · 1.00 h — nicht in der Liste „Aktueller "
         "Monat“"},
        {"save refused", [&] { type("2025-03-14", "x", "2h"); },
         "Nicht gespeichert: Stunden „2h“ sind keine Zahl"},
        {"date refused", [&] { type("2025-02-29", "x", "2"); },
         "Nicht gespeichert: Kein gültiges Datum: „2025-02-29“ — der Februar 2025 hat 28 Tage"},
        {"hours not confirmed",
         [&] {
             dialogs->answer_yes = false;
             type("2025-03-14", "x", "24,5");
             dialogs->answer_yes = true;
         },
         "Nicht gespeichert: 24,5 Stunden nicht bestätigt"},
        {"load", [&] { window.edit(window.entries().row(0)); },
         "Bearbeiten: 14.03.2025 · Platzpflege · 2.50 h — Return speichert, Escape bricht ab"},
        {"update", [&] { type("2025-03-14", "Platzpflege", "3"); },
         "Geändert: 14.03.2025 · Platzpflege · 3.00 h — Gesamtstunden: 3.00 h"},
        {"undo", [&] { window.undo(); },
         "Rückgängig gemacht: Änderung an 14.03.2025 · Platzpflege · 3.00 h — "
         "Strg+Umschalt+Z wiederholt"},
        {"redo", [&] { window.redo(); },
         "Wiederholt: Änderung an 14.03.2025 · Platzpflege · 3.00 h — Strg+Z macht es "
         "rückgängig"},
        {"edit left by undo",
         [&] {
             window.edit(window.entries().row(0));
             window.undo();
         },
         "Bearbeiten abgebrochen: 14.03.2025 · Platzpflege · 3.00 h bleibt unverändert"},
        {"delete declined",
         [&] {
             dialogs->answer_yes = false;
             window.delete_(window.entries().row(0).id);
             dialogs->answer_yes = true;
         },
         "Nicht gelöscht: 14.03.2025 · Platzpflege · 3.00 h"},
        {"delete", [&] { window.delete_(window.entries().row(0).id); },
         "Gelöscht: 14.03.2025 · Platzpflege · 3.00 h — Strg+Z holt den Eintrag zurück"},
        {"period with entries", [&] { period("Letzter Monat"); },
         "Februar 2025 · Gesamtstunden: 1.00 h"},
        {"empty period", [&] { period("Aktueller Monat"); }, "Keine Einträge im März 2025"},
        {"export of an empty month", [&] { window.export_pdf(); },
         "Keine Einträge im März 2025: kein PDF geschrieben"},
        {"profile",
         [&] {
             dialogs->answers = {QString("Max Muster"), QString("SV Nord")};
             window.change_settings();
         },
         "Profil gespeichert: Max Muster · SV Nord"},
        {"profile declined", [&] { window.change_settings(); },
         "Profil nicht geändert: Name und Verein müssen beide ausgefüllt sein"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        said.clear();
        step.action();
        EXPECT_EQ(window.lbl_status->text(), step.line);
        ASSERT_FALSE(said.isEmpty());
        EXPECT_EQ(said.last()[0].toString(), step.line);
    }
    // The empty list says the same in its middle; the boxes are the design's.
    EXPECT_EQ(window.scroll->empty_text(), "Keine Einträge im März 2025");
    ASSERT_EQ(dialogs->questions.size(), 3u);
    EXPECT_EQ(dialogs->questions[0].text, "24,5 Stunden an einem Tag speichern?");
    EXPECT_EQ(dialogs->questions[2].text, "Eintrag entfernen?");
    EXPECT_EQ(dialogs->questions[2].detail, "14.03.2025 · Platzpflege · 3.00 h");
    EXPECT_EQ(dialogs->errors.size(), 2u);
    EXPECT_EQ(dialogs->infos.size(), 1u);
}

} // namespace
} // namespace testing_app
