// The window as the keyboard and a screen reader meet it: what each control
// is announced as, which keys do what, the date warning and the smallest size.
#include "app/accessible.h"
#include "app/dark_mode.h"
#include "app/date_hint.h"
#include "app/period.h"
#include "app/row_delegate.h"
#include "core/datum.h"
#include "core/zahlen.h"
#include "tests/app/app_fixture.h"

#include <QAccessible>
#include <QCalendarWidget>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace testing_app {
namespace {

using app::EntryModel;

QString accessible(QObject* object, QAccessible::Text text = QAccessible::Name) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(text) : QStringLiteral("<none>");
}

class KeyboardTest : public AppTest {
protected:
    app::App& open_shown(QDate today = QDate(2025, 3, 15)) {
        app::App& window = open(today);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return window;
    }
    static QComboBox* period(app::App& window) {
        return window.findChild<QComboBox*>(QStringLiteral("period"));
    }
    static QPushButton* button(app::App& window, const char* name) {
        return window.findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // Presses `key` on `widget` and lets queued work run.
    static void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(widget, Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
    }
};

TEST_F(KeyboardTest, ControlsAreAnnouncedByWhatTheyShow) {
    store_profile("Erika Muster", "TSV Beispiel");
    db().insert_entry("2025-03-02", "Training", 1.5);
    auto& window = open_shown();
    const auto cell = [&](int row, int col) {
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(window.scroll);
        QAccessibleInterface* face = list->tableInterface()->cellAt(row, col);
        return face ? face->text(QAccessible::Name) : QStringLiteral("<none>");
    };
    struct Case {
        QObject* control;
        QString name;
    };
    const auto expect_names = [](std::initializer_list<Case> cases) {
        for (const Case& c : cases)
            EXPECT_EQ(accessible(c.control), c.name) << c.control->metaObject()->className();
    };
    expect_names({
        {window.lbl_user, "Erika Muster"},
        {window.lbl_verein, "TSV Beispiel"},
        {window.lbl_total, "Gesamt 1,5 Stunden"},
        {window.ent_date, "Datum"},
        {window.ent_task, "Tätigkeit"},
        {window.ent_hours, "Stunden"},
        {window.btn_save, "Speichern"},
        {period(window), "Aktueller Monat"},
        {button(window, "export"), "PDF Export (Okular)"},
        {button(window, "profile"), "Profil bearbeiten"},
        {window.scroll, "Einträge"},
    });
    EXPECT_EQ(accessible(window.ent_date, QAccessible::Value), "2025-03-15");
    EXPECT_FALSE(accessible(period(window), QAccessible::Description).isEmpty());
    // A row is read as the ear takes it: the day, the activity, the hours
    // with their unit; a button cell is named only while the focus is in its
    // column, so that a row read whole does not end with both buttons.
    EXPECT_EQ(cell(0, EntryModel::datum_column), "2. März");
    EXPECT_EQ(cell(0, EntryModel::taetigkeit_column), "Training");
    EXPECT_EQ(cell(0, EntryModel::stunden_column), "1,5 Stunden");
    EXPECT_EQ(cell(0, EntryModel::edit_column), "");
    EXPECT_EQ(cell(0, EntryModel::delete_column), "");
    window.scroll->setFocus();
    window.scroll->setCurrentIndex(window.entries().index(0, EntryModel::edit_column));
    EXPECT_EQ(cell(0, EntryModel::edit_column), "Eintrag bearbeiten");
    EXPECT_EQ(cell(0, EntryModel::delete_column), "");
    window.scroll->setCurrentIndex(window.entries().index(0, EntryModel::delete_column));
    EXPECT_EQ(cell(0, EntryModel::delete_column), "Eintrag löschen");
    EXPECT_EQ(window.entries().index(0, EntryModel::edit_column).data(Qt::ToolTipRole),
              "Eintrag bearbeiten");

    // Edit mode, a save, the profile changed: the names follow the texts.
    window.edit(window.entries().row(0));
    expect_names({{window.btn_save, "Update"}});
    window.ent_hours->setText("2,25");
    window.save();
    dialogs->answers = {QString("Max Mustermann"), QString("SV Nord")};
    window.change_settings();
    expect_names({
        {window.btn_save, "Speichern"},
        {window.lbl_total, "Gesamt 2,25 Stunden"},
        {window.lbl_user, "Max Mustermann"},
        {window.lbl_verein, "SV Nord"},
    });
    period(window)->setCurrentText(app::alle_anzeigen);
    expect_names({{period(window), "Alle anzeigen"}});
}

// The delete question answers to J and N, and Escape keeps the entry.
TEST_F(KeyboardTest, TheQuestionAnswersToItsKeys) {
    qt_application();
    app::QtDialogs dialogs;
    struct Case {
        Qt::Key key;
        bool deletes;
    };
    for (const Case c :
         {Case{Qt::Key_J, true}, Case{Qt::Key_N, false}, Case{Qt::Key_Escape, false}}) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        QTimer::singleShot(0, [key = c.key] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            QTest::keyClick(box, key);
            // A key the box ignores fails the case instead of hanging the test.
            QTimer::singleShot(1000, box, [box] { box->close(); });
        });
        EXPECT_EQ(dialogs.ask_yes_no(nullptr, "Löschen", "Eintrag entfernen?", {}), c.deletes);
    }
}

// The real dialogs: every button and text is announced by its label.
TEST_F(KeyboardTest, DialogsAnnounceTheirTextsAndButtons) {
    qt_application();
    app::QtDialogs dialogs;
    QStringList seen;
    const auto inspect_then = [&](const QString& press_text) {
        QTimer::singleShot(0, [&seen, press_text] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            for (QLabel* label : box->findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    seen << accessible(label);
            for (QLineEdit* field : box->findChildren<QLineEdit*>())
                seen << accessible(field);
            for (QPushButton* b : box->findChildren<QPushButton*>()) {
                seen << accessible(b);
                if (accessible(b) == press_text)
                    QTimer::singleShot(0, b, &QPushButton::click);
            }
        });
    };
    inspect_then("Nein");
    EXPECT_FALSE(dialogs.ask_yes_no(nullptr, "Löschen", "Eintrag entfernen?", {}));
    EXPECT_EQ(seen, (QStringList{"Eintrag entfernen?", "Ja", "Nein"}));

    seen.clear();
    inspect_then("OK");
    // The detail under the text is read in its spoken form.
    dialogs.show_error(nullptr, "Fehler", "Daten prüfen!",
                       app::Message("Kein gültiges Datum: „2.2.“ — erwartet wird etwa 05.03.2026",
                                    "Kein gültiges Datum, erwartet werden Tag, Monat und Jahr"));
    EXPECT_EQ(seen, (QStringList{"Daten prüfen!",
                                 "Kein gültiges Datum, erwartet werden Tag, Monat und Jahr", "OK"}));

    seen.clear();
    inspect_then("Abbrechen");
    EXPECT_FALSE(dialogs.ask_text(nullptr, "Einstellungen", "Dein Name:"));
    EXPECT_TRUE(seen.contains("Dein Name:"));
    EXPECT_EQ(seen.count("Dein Name:"), 2) << "the field is named by its prompt";
    EXPECT_TRUE(seen.contains("OK") && seen.contains("Abbrechen"));
}

TEST_F(KeyboardTest, ReturnInEveryFieldSavesAsTheButtonDoes) {
    store_profile();
    auto& window = open_shown();
    int saved = 0;
    for (QLineEdit* field : {window.ent_date, window.ent_task, window.ent_hours}) {
        for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
            SCOPED_TRACE(field->accessibleName().toStdString() + " " + std::to_string(key));
            window.ent_task->setText("Training");
            window.ent_hours->setText("1,5");
            field->setFocus();
            press(field, key);
            EXPECT_EQ(db().list_entries().size(), std::size_t(++saved));
            EXPECT_TRUE(window.ent_task->text().isEmpty());
        }
    }
    // Return with nothing in the hours field is the save's error, as a click
    // is; the box says why, and the field at fault takes the keyboard, framed
    // until its text changes.
    press(window.ent_task, Qt::Key_Return);
    ASSERT_EQ(dialogs->errors.size(), 1u);
    EXPECT_EQ(dialogs->errors[0].detail, "Keine Stunden eingegeben");
    EXPECT_EQ(db().list_entries().size(), std::size_t(saved));
    EXPECT_TRUE(window.ent_hours->hasFocus());
    EXPECT_TRUE(window.ent_hours->property(app::warning_property).toBool());
    QTest::keyClicks(window.ent_hours, "2");
    EXPECT_FALSE(window.ent_hours->property(app::warning_property).toBool());
}

// Alt+Down in the date field (or the button beside it) drops a calendar
// down: the arrows choose the day, Return takes it, Escape leaves the field
// as it was; the keyboard is back in the field after either.
TEST_F(KeyboardTest, AltDownPicksTheDayFromACalendar) {
    store_profile();
    auto& window = open_shown();
    window.ent_date->setFocus();
    window.ent_date->setText("5.3.2025");
    press(window.ent_date, Qt::Key_Down, Qt::AltModifier);
    auto* calendar = qobject_cast<QCalendarWidget*>(QApplication::activePopupWidget());
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), QDate(2025, 3, 5)) << "the field's day";
    auto* announcer = window.findChild<app::Announcer*>();
    EXPECT_EQ(announcer->text(), "Kalender, Mittwoch, 5. März 2025");
    press(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(announcer->text(), "Donnerstag, 6. März 2025") << "the day in words";
    press(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(window.ent_date->text(), "2025-03-06");
    EXPECT_TRUE(window.ent_date->hasFocus());

    window.ent_date->setText("demnächst");
    press(window.ent_date, Qt::Key_Down, Qt::AltModifier);
    calendar = qobject_cast<QCalendarWidget*>(QApplication::activePopupWidget());
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), QDate(2025, 3, 15)) << "today for a field without a day";
    press(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(window.ent_date->text(), "demnächst");
    EXPECT_TRUE(window.ent_date->hasFocus());

    // The mouse's way in: the button beside the field.
    QTest::mouseClick(window.findChild<QToolButton*>(QStringLiteral("calendar")), Qt::LeftButton);
    ASSERT_NE(qobject_cast<QCalendarWidget*>(QApplication::activePopupWidget()), nullptr);
    QApplication::activePopupWidget()->close();
}

TEST_F(KeyboardTest, ReturnPressesTheFocusedButton) {
    store_profile();
    auto& window = open_shown();
    window.ent_task->setText("Training");
    window.ent_hours->setText("2");
    window.btn_save->setFocus();
    press(window.btn_save, Qt::Key_Return);
    EXPECT_EQ(db().list_entries().size(), 1u);

    QPushButton* profile = button(window, "profile");
    profile->setFocus();
    press(profile, Qt::Key_Return);
    EXPECT_EQ(dialogs->prompts.size(), 2u);
}

TEST_F(KeyboardTest, TabWalksTheFormThenTheSidebarThenTheListAndLeavesIt) {
    store_profile();
    db().insert_entry("2025-03-02", "Training", 1.5);
    db().insert_entry("2025-03-01", "Platzwart", 2.0);
    auto& window = open_shown();
    window.ent_date->setFocus();
    const std::vector<QWidget*> expected = {
        window.ent_task,          window.ent_hours,          window.btn_save, period(window),
        button(window, "export"), button(window, "profile"), window.scroll,   window.ent_date};
    for (QWidget* next : expected) {
        press(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className();
    }
}

TEST_F(KeyboardTest, TheFocusedRowIsEditedAndDeletedFromTheKeyboard) {
    store_profile();
    db().insert_entry("2025-03-03", "C", 3.0);
    db().insert_entry("2025-03-02", "B", 2.0);
    db().insert_entry("2025-03-01", "A", 1.0);
    auto& window = open_shown();
    window.scroll->setFocus();
    EXPECT_EQ(window.scroll->currentIndex().row(), 0);
    press(window.scroll, Qt::Key_Down);
    EXPECT_EQ(window.scroll->currentIndex().row(), 1);

    // The focus frame is drawn around the row, in the row's own colours.
    const QImage shot = window.scroll->viewport()->grab().toImage();
    const QRect row = window.scroll->visualRect(window.entries().index(1, 0));
    EXPECT_NE(shot.pixelColor(row.left() + 1, row.center().y()), QColor(app::window_colour));
    EXPECT_EQ(shot.pixelColor(row.left() + 5, row.center().y()), QColor(app::window_colour));

    for (int key : {Qt::Key_Return, Qt::Key_F2}) {
        window.cancel_edit();
        press(window.scroll, key);
        EXPECT_EQ(window.ent_task->text(), "B") << key;
        EXPECT_EQ(window.btn_save->text(), "Update");
    }

    // Escape leaves edit mode and gives the date field back the date it held
    // before the first entry was loaded; a second Escape does nothing.
    press(window.scroll, Qt::Key_Escape);
    EXPECT_FALSE(window.edit_id);
    EXPECT_EQ(window.btn_save->text(), "Speichern");
    EXPECT_EQ(fill_of(window.btn_save), QColor("#2ecc71"));
    EXPECT_EQ(window.ent_date->text(), "2025-03-15");
    EXPECT_TRUE(window.ent_task->text().isEmpty() && window.ent_hours->text().isEmpty());
    window.ent_task->setText("typed");
    window.ent_task->setFocus();
    press(window.ent_task, Qt::Key_Escape);
    EXPECT_EQ(window.ent_task->text(), "typed");

    window.scroll->setFocus();
    dialogs->answer_yes = false;
    press(window.scroll, Qt::Key_Delete);
    ASSERT_EQ(dialogs->questions.size(), 1u);
    EXPECT_EQ(dialogs->questions[0].title, "Löschen");
    EXPECT_EQ(dialogs->questions[0].text, "Eintrag entfernen?");
    EXPECT_EQ(db().list_entries().size(), 3u);

    dialogs->answer_yes = true;
    press(window.scroll, Qt::Key_Delete);
    EXPECT_EQ(column(EntryModel::taetigkeit_column), (QStringList{"C", "A"}));
    EXPECT_EQ(window.scroll->currentIndex().row(), 1) << "the focus stays in place";
}

// Ctrl+Z and Ctrl+Shift+Z in a field work on its own typing; the presses
// that took it back never reach a saved change, which the list's keys take;
// the focus is back in "Tätigkeit" after a save, where a first Ctrl+Z, with
// nothing typed, takes the save back.
TEST_F(KeyboardTest, UndoTakesTheFieldsTypingFirst) {
    store_profile();
    auto& window = open_shown();
    const auto stored = [&] { return db().list_entries().size(); };
    const auto save = [&] {
        window.ent_task->setFocus();
        QTest::keyClicks(window.ent_task, "Platzpflege");
        QTest::keyClicks(window.ent_hours, "2");
        press(window.ent_hours, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), window.ent_task);
    };
    save();
    ASSERT_EQ(stored(), 1u);
    press(window.ent_task, Qt::Key_Z, Qt::ControlModifier); // nothing typed: the save
    EXPECT_EQ(stored(), 0u);
    EXPECT_TRUE(window.lbl_status->text().startsWith("Rückgängig gemacht: neuer Eintrag"));
    save();
    ASSERT_EQ(stored(), 1u);

    QTest::keyClicks(window.ent_task, "Tor");
    press(window.ent_task, Qt::Key_Z, Qt::ControlModifier); // the typing
    EXPECT_EQ(window.ent_task->text(), "");
    EXPECT_EQ(stored(), 1u);
    press(window.ent_task, Qt::Key_Z, Qt::ControlModifier); // nothing more
    EXPECT_EQ(stored(), 1u);
    EXPECT_TRUE(window.lbl_status->text().startsWith("Im Feld ist nichts mehr rückgängig"));
    window.scroll->setFocus();
    press(window.scroll, Qt::Key_Z, Qt::ControlModifier); // the save
    EXPECT_EQ(stored(), 0u);

    window.ent_task->setFocus();
    press(window.ent_task, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); // the typing
    EXPECT_EQ(window.ent_task->text(), "Tor");
    EXPECT_EQ(stored(), 0u);
    press(window.ent_task, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); // nothing more
    EXPECT_EQ(stored(), 0u);
    EXPECT_TRUE(window.lbl_status->text().startsWith("Im Feld ist nichts mehr zu wiederholen"));
    window.scroll->setFocus();
    press(window.scroll, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); // the save
    EXPECT_EQ(stored(), 1u);
    EXPECT_EQ(window.ent_task->text(), "Tor") << "the field keeps what it holds";
}

// The menus name what Ctrl+Z would undo and are disabled without a step.
TEST_F(KeyboardTest, MenusOfferTheActionsWithTheirKeys) {
    store_profile();
    auto& window = open_shown();
    QStringList menus;
    for (QAction* menu : window.menuBar()->actions()) {
        QStringList items;
        for (QAction* item : menu->menu()->actions())
            if (!item->isSeparator())
                items << item->text() + (item->isEnabled() ? "" : " (aus)") +
                             (item->shortcut().isEmpty() ? "" : " " + item->shortcut().toString());
        menus << menu->text() + ": " + items.join(", ");
    }
    EXPECT_EQ(menus, (QStringList{
                         "&Datei: PDF &Export (Okular), &Jahresnachweis erstellen, &CSV "
                         "exportieren, &Ordner Einsatzbelege öffnen, &Profil bearbeiten, "
                         "Sicherung &wiederherstellen…, "
                         "&Beenden Ctrl+Q",
                         "&Bearbeiten: &Rückgängig (aus) Ctrl+Z, &Wiederholen (aus) "
                         "Ctrl+Shift+Z, &Neu laden F5",
                     }));

    window.ent_task->setText("Kasse & Tor");
    window.ent_hours->setText("1");
    window.save();
    QAction* undo = window.menuBar()->actions()[1]->menu()->actions()[0];
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text(), "&Rückgängig: neuer Eintrag 15.03.2025 · Kasse && Tor · 1.00 h");
    undo->trigger();
    EXPECT_TRUE(db().list_entries().empty());
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->text(), "&Rückgängig");

    // In edit mode, with or without a step, the key first leaves it.
    db().insert_entry("2025-03-02", "Training", 1.0);
    window.refresh_table();
    window.edit(window.entries().row(0));
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text(), "&Rückgängig: Bearbeiten abbrechen");
    press(window.ent_task, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(window.edit_id);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(db().list_entries().size(), 1u);
}

// The menu keys of every desktop: F10 opens the menu bar's first menu with
// its first item chosen; Shift+F10 (as the Menu key) opens the focused
// control's own menu, named for a screen reader. Every item says its keys,
// and an item without a step can still be reached, to be heard as unavailable.
TEST_F(KeyboardTest, MenuKeysOpenTheMenusAndEveryItemSaysItsKeys) {
    store_profile();
    db().insert_entry("2025-03-02", "Training", 1.0);
    auto& window = open_shown();
    QMenu* file = window.menuBar()->actions()[0]->menu();
    press(window.ent_task, Qt::Key_F10);
    ASSERT_TRUE(file->isVisible());
    EXPECT_EQ(accessible(file), "Datei");
    press(file, Qt::Key_Down);
    EXPECT_EQ(file->activeAction(), file->actions().first());
    press(file, Qt::Key_Escape);
    EXPECT_FALSE(file->isVisible());

    const auto item_name = [](QAction* action) { return accessible(action); };
    QAction* quit = file->actions().last();
    EXPECT_EQ(item_name(quit), "Beenden, Steuerung Q");
    QMenu* edit_menu = window.menuBar()->actions()[1]->menu();
    QAction* undo = edit_menu->actions()[0];
    EXPECT_EQ(item_name(undo), "Rückgängig, Steuerung Z");
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(undo)->state().disabled);
    EXPECT_TRUE(edit_menu->style()->styleHint(QStyle::SH_Menu_AllowActiveAndDisabled, nullptr,
                                              edit_menu));
    window.ent_task->setText("Kasse · Tor");
    window.ent_hours->setText("1");
    window.save();
    // (A "·" in the activity is a pause for the ear too.)
    EXPECT_EQ(item_name(undo), "Rückgängig: neuer Eintrag Kasse, Tor, 1 Stunde, Steuerung Z");

    // The list's row: its menu edits or deletes that row.
    const auto open_on = [&](QWidget* control) {
        press(control, Qt::Key_F10, Qt::ShiftModifier);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        EXPECT_NE(menu, nullptr);
        return menu;
    };
    const auto names = [](QMenu* menu) {
        QStringList items;
        for (QAction* action : menu->actions())
            items << accessible(action);
        return items;
    };
    window.scroll->setFocus();
    window.scroll->setCurrentIndex(window.entries().index(1, EntryModel::datum_column));
    QMenu* row_menu = open_on(window.scroll);
    ASSERT_NE(row_menu, nullptr);
    EXPECT_EQ(accessible(row_menu), "Eintrag");
    // Opened with its first item chosen, which names the menu.
    EXPECT_EQ(names(row_menu), (QStringList{"Eintrag Menü, Bearbeiten, F2", "Löschen, Entfernen"}));
    EXPECT_EQ(row_menu->activeAction(), row_menu->actions()[0]);
    press(row_menu, Qt::Key_Return);
    EXPECT_EQ(window.ent_task->text(), "Training") << "the row is loaded";
    window.cancel_edit();
    window.scroll->setFocus();
    window.scroll->setCurrentIndex(window.entries().index(1, EntryModel::datum_column));
    row_menu = open_on(window.scroll);
    ASSERT_NE(row_menu, nullptr);
    press(row_menu, Qt::Key_Down);
    press(row_menu, Qt::Key_Return);
    ASSERT_EQ(dialogs->questions.size(), 1u);
    EXPECT_EQ(dialogs->questions[0].detail, "02.03.2025 · Training · 1.00 h");
    EXPECT_EQ(db().list_entries().size(), 1u);

    // A field's own menu, with the field's name and the keys in words.
    window.ent_hours->setFocus();
    QMenu* field_menu = open_on(window.ent_hours);
    ASSERT_NE(field_menu, nullptr);
    EXPECT_EQ(accessible(field_menu), "Stunden");
    EXPECT_TRUE(names(field_menu).first().startsWith("Stunden Menü, "));
    EXPECT_EQ(names(field_menu).filter("Steuerung V").size(), 1) << names(field_menu).join(" | ").toStdString();
    // Undo and Redo too, though the window has the same keys for its history.
    // (The items' words are Qt's, in the language of its translations.)
    EXPECT_TRUE(names(field_menu)[0].endsWith(", Steuerung Z")) << names(field_menu)[0].toStdString();
    EXPECT_TRUE(names(field_menu)[1].contains(", Steuerung ")) << names(field_menu)[1].toStdString();
    press(field_menu, Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(KeyboardTest, CtrlQClosesTheWindow) {
    store_profile();
    auto& window = open_shown();
    press(window.ent_task, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(KeyboardTest, StoredDatesThatMissAMonthOrTheStatementAreMarked) {
    struct Case {
        const char* datum;
        core::DatumArt art;
    };
    const Case cases[] = {
        {"2025-03-05", core::DatumArt::tag},
        {"15.03.2025", core::DatumArt::ohne_monat},
        {"2025-03-05 10:00", core::DatumArt::monat_ohne_tag},
        {"2025-02-30", core::DatumArt::monat_ohne_tag},
        {"", core::DatumArt::ohne_monat},
        {"2024", core::DatumArt::ohne_monat},
    };
    store_profile();
    for (const Case& c : cases)
        db().insert_entry(c.datum, c.datum, 1.0);
    auto& window = open_shown();
    period(window)->setCurrentText(app::alle_anzeigen);
    const EntryModel& model = window.entries();
    ASSERT_EQ(model.rowCount(), int(std::size(cases)));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.datum);
        const QString hint = app::date_hint(c.art);
        EXPECT_EQ(hint.isEmpty(), c.art == core::DatumArt::tag);

        int row = 0;
        while (row < model.rowCount() &&
               model.data(model.index(row, EntryModel::taetigkeit_column)).toString() != c.datum)
            ++row;
        ASSERT_LT(row, model.rowCount());
        const QModelIndex cell = model.index(row, EntryModel::datum_column);
        EXPECT_EQ(cell.data().toString(), c.datum) << "shown as stored";
        EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), hint);
        EXPECT_EQ(cell.data(Qt::AccessibleDescriptionRole).toString(),
                  app::date_hint_message(c.art).spoken());
        EXPECT_EQ(cell.data(Qt::ForegroundRole).isValid(), !hint.isEmpty());
    }
    // The two warnings say different things: no month at all, or no statement.
    EXPECT_NE(app::date_hint(core::DatumArt::ohne_monat),
              app::date_hint(core::DatumArt::monat_ohne_tag));
    EXPECT_TRUE(app::date_hint(core::DatumArt::ohne_monat).contains("keiner Monatsansicht"));
    EXPECT_TRUE(app::date_hint(core::DatumArt::monat_ohne_tag).contains("Abrechnung"));

    // In a month view the month's misfits are marked too.
    period(window)->setCurrentText(app::letzter_monat);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0, EntryModel::datum_column).data().toString(), "2025-02-30");
    EXPECT_TRUE(model.index(0, EntryModel::datum_column).data(Qt::ForegroundRole).isValid());
}

TEST_F(KeyboardTest, SmallestWindowShowsEveryElementWhole) {
    store_profile();
    db().insert_entry("2025-03-02", std::string(300, 'W'), 12345.25);
    auto& window = open_shown();
    window.resize(1, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.size(), window.minimumSize().expandedTo(window.minimumSizeHint()));

    const QRect viewport = window.scroll->viewport()->rect();
    for (int col = 0; col < EntryModel::column_count; ++col) {
        const QRect cell = window.scroll->visualRect(window.entries().index(0, col));
        EXPECT_TRUE(viewport.contains(cell)) << "column " << col;
    }
    // It fits 1920 x 1080 at 200 %: the activity gave way first.
    EXPECT_LE(window.width(), 960);
    EXPECT_LE(window.height(), 540);
    EXPECT_GE(window.scroll->columnWidth(EntryModel::taetigkeit_column),
              app::EntryView::minimum_taetigkeit_width + 2 * app::RowDelegate::text_margin);
    EXPECT_GE(window.scroll->viewport()->height(), 3 * app::RowDelegate::row_height);
    EXPECT_GE(window.lbl_total->width(),
              window.lbl_total->fontMetrics().horizontalAdvance(window.lbl_total->text()));
    EXPECT_TRUE(window.main->rect().contains(window.lbl_total->geometry()));
    for (QWidget* child : window.sidebar->findChildren<QWidget*>()) {
        if (!child->isVisible() || child->parentWidget() != window.sidebar)
            continue;
        EXPECT_TRUE(window.sidebar->rect().contains(child->geometry()))
            << child->metaObject()->className();
        EXPECT_GE(child->height(), child->minimumSizeHint().height())
            << child->metaObject()->className();
    }
}

TEST_F(KeyboardTest, AnEndlessTotalNeverWidensTheWindow) {
    store_profile();
    auto& window = open_shown();
    const QSize minimum = window.minimumSizeHint();
    const int width = window.width();
    window.ent_hours->setText(QString::fromStdString(core::shortest_text(1e308)));
    window.ent_task->setText("Viel");
    window.save();
    ASSERT_EQ(window.lbl_total->text().size(), QString("Gesamtstunden: ").size() + 312 + 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.minimumSizeHint(), minimum);
    EXPECT_EQ(window.width(), width);
    EXPECT_EQ(accessible(window.lbl_total),
              app::total_message(window.entries().total()).spoken() + " Stunden")
        << "announced whole";
}

} // namespace
} // namespace testing_app
