// "Sicherung wiederherstellen…" in the window: the chosen copy's entries come
// back, the undo history starts afresh, the state before is offered first the
// next time; a second window refuses it. The dialog names each copy with what
// differs from now, for the eye and the screen reader, and works from the
// keyboard.
#include "app/restore.h"
#include "backup/daily.h"
#include "tests/app/app_fixture.h"

#include <QAccessible>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace testing_app {
namespace {

using namespace std::chrono;

class RestoreTest : public AppTest {
protected:
    // Today's copy of the database as the start makes it.
    void copy_on(year_month_day day) {
        ASSERT_TRUE(backup::daily_backup(db_file().toStdString(), copies(), day).copy);
    }
    QString status(app::App& window) const { return window.lbl_status->text(); }
};

TEST_F(RestoreTest, TheChosenCopyComesBackAndTheRestoreIsUndoneFromTheSameDialog) {
    app::App& window = open_with_a_and_b();
    window.restore_copy();
    EXPECT_EQ(status(window), "Keine Sicherungen dieser Daten vorhanden");
    EXPECT_TRUE(dialogs->offered_copies.empty());

    copy_on(2025y / March / 14d);
    window.ent_task->setText("C");
    window.ent_hours->setText("1");
    window.save();
    ASSERT_EQ(column(app::EntryModel::taetigkeit_column), (QStringList{"C", "B", "A"}));
    ASSERT_TRUE(window.history().stack().canUndo());

    dialogs->copy_choice = std::nullopt;
    window.restore_copy();
    EXPECT_EQ(status(window), "Nichts wiederhergestellt");
    EXPECT_EQ(column(app::EntryModel::taetigkeit_column), (QStringList{"C", "B", "A"}));

    dialogs->copy_choice = 0;
    window.restore_copy();
    EXPECT_EQ(column(app::EntryModel::taetigkeit_column), (QStringList{"B", "A"}));
    EXPECT_EQ(status(window), "Wiederhergestellt: Sicherung vom 14.03.2025, 2 Einträge");
    EXPECT_EQ(window.history().stack().count(), 0) << "no step of the entries before";

    window.restore_copy();
    ASSERT_EQ(dialogs->offered_copies.size(), 3u);
    EXPECT_EQ(app::copy_label(dialogs->offered_copies[2].front()),
              "Stand vor Wiederherstellung am 15.03.2025");
    EXPECT_EQ(column(app::EntryModel::taetigkeit_column), (QStringList{"C", "B", "A"}));
}

TEST_F(RestoreTest, RefusedWhileASecondWindowHasTheDatabaseOpen) {
    app::App& window = open_with_a_and_b();
    copy_on(2025y / March / 14d);
    db().insert_entry("2025-03-03", "C", 1);
    {
        const app::App second(app::Environment{
            std::make_unique<FakeDialogs>(), std::make_unique<FakeClock>(),
            store::Store(db_file().toStdString()), {}, {}, std::make_unique<RecordingViewer>()});
        dialogs->copy_choice = 0;
        window.restore_copy();
        EXPECT_EQ(status(window), "Nicht wiederhergestellt: ein anderes Fenster von Einsatzbuch "
                                  "hat diese Daten offen");
        EXPECT_EQ(db().list_entries().size(), 3u);
    }
    window.restore_copy();
    EXPECT_EQ(db().list_entries().size(), 2u);
}

// Two copies beside the entries now (B changed, A gone, C and D new since the
// older copy): each line says what the copy holds and how it differs, as the
// screen reader reads it; Down and Return choose the second.
TEST_F(RestoreTest, TheDialogSaysWhatEachCopyHoldsAndWorksFromTheKeyboard) {
    store_profile();
    const store::Store store = db();
    store.insert_entry("2025-03-01", "A", 1);
    store.insert_entry("2025-03-02", "B", 2);
    copy_on(2025y / March / 13d);
    store.insert_entry("2025-03-03", "C", 1.25);
    copy_on(2025y / March / 14d);
    store.insert_entry("2025-03-04", "D", 1);
    store.delete_entry(1);
    store.update_entry(2, "2025-03-02", "B", 2.5);

    app::RestoreDialog dialog(db_file().toStdString(), backup::copies_in(copies()));
    dialog.show();
    QListWidget* list = dialog.list();
    const auto read = [&] {
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->text().endsWith(QStringLiteral("wird gelesen …")))
                return false;
        return true;
    };
    ASSERT_TRUE(QTest::qWaitFor(read, 10'000));
    const QStringList expected = {
        "Sicherung vom 14.03.2025: 3 Einträge, 4.25 Stunden, 1 Eintrag mehr, 1 weniger, "
        "1 geändert",
        "Sicherung vom 13.03.2025: 2 Einträge, 3.00 Stunden, 1 Eintrag mehr, 2 weniger, "
        "1 geändert"};
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->text(QAccessible::Name), "Sicherungen");
    QStringList heard;
    for (int child = 0; child < face->childCount(); ++child)
        heard << face->child(child)->text(QAccessible::Name);
    EXPECT_EQ(heard, expected);
    QStringList buttons;
    for (const QPushButton* button : dialog.findChildren<QPushButton*>())
        buttons << QAccessible::queryAccessibleInterface(const_cast<QPushButton*>(button))
                       ->text(QAccessible::Name);
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Abbrechen", "Wiederherstellen"}));

    list->setFocus(); // the first line becomes current as the focus comes in
    EXPECT_EQ(dialog.chosen(), 0u);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosen(), 1u);
}

} // namespace
} // namespace testing_app
