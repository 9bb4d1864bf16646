// Where the keyboard focus goes and how well it shows: a ring that changes
// its pixels by at least 3:1 on every control of the window and its dialogs.
#include "app/dark_mode.h"
#include "tests/app/app_fixture.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace testing_app {
namespace {

class FocusTest : public AppTest {
protected:
    app::App& open_shown() {
        app::App& window = open();
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return window;
    }
};

// The pixels of `widget` that change by at least 3:1 when it takes the focus
// from `elsewhere`, against what a ring of 2 pixels all round would take.
struct RingMeasure {
    int strong_pixels;
    int ring_area;
};

RingMeasure measure_ring(QWidget* widget, QWidget* elsewhere) {
    elsewhere->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    const QImage before = widget->grab().toImage();
    widget->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(widget->hasFocus()) << widget->metaObject()->className();
    const QImage after = widget->grab().toImage();
    int strong = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (app::contrast_ratio(before.pixelColor(x, y), after.pixelColor(x, y)) >= 3.0)
                ++strong;
    // Grabs are in device pixels; the ring's area is counted in them too.
    const qreal ratio = after.devicePixelRatio();
    return {strong, int(2 * 2 * (widget->width() + widget->height()) * ratio * ratio * 0.8)};
}

TEST_F(FocusTest, EveryControlShowsItsFocusAtThreeToOne) {
    store_profile();
    auto& window = open_shown();
    window.ent_date->setProperty(app::warning_property, true); // the warning frame as well
    ASSERT_EQ(window.entries().rowCount(), 0); // the empty list as well
    QWidget* controls[] = {window.ent_date,
                           window.ent_task,
                           window.btn_save,
                           window.findChild<QComboBox*>("period"),
                           window.findChild<QPushButton*>("export"),
                           window.findChild<QPushButton*>("profile"),
                           window.scroll};
    for (QWidget* control : controls) {
        QWidget* elsewhere = control == window.ent_hours ? window.ent_task : window.ent_hours;
        const RingMeasure ring = measure_ring(control, elsewhere);
        EXPECT_GE(ring.strong_pixels, ring.ring_area)
            << control->metaObject()->className() << " " << control->objectName().toStdString()
            << " " << control->accessibleName().toStdString();
    }
}

TEST_F(FocusTest, DialogsShowTheirFocusAtThreeToOne) {
    qt_application();
    app::apply_dark_mode();
    QInputDialog input;
    input.setLabelText("Dein Name:");
    QMessageBox box(QMessageBox::Question, "Löschen", "Eintrag entfernen?", QMessageBox::NoButton);
    box.addButton("Ja", QMessageBox::YesRole);
    box.addButton("Nein", QMessageBox::NoRole);
    for (QDialog* dialog : {static_cast<QDialog*>(&input), static_cast<QDialog*>(&box)}) {
        dialog->show();
        QApplication::setActiveWindow(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
        ASSERT_GE(buttons.size(), 2);
        QList<QWidget*> controls(buttons.begin(), buttons.end());
        if (auto* field = dialog->findChild<QLineEdit*>())
            controls << field;
        for (QWidget* control : controls) {
            const RingMeasure ring =
                measure_ring(control, control == buttons[0] ? buttons[1] : buttons[0]);
            EXPECT_GE(ring.strong_pixels, ring.ring_area)
                << control->metaObject()->className() << " "
                << control->property("text").toString().toStdString();
        }
        dialog->hide();
    }
}

// The profile dialog shows a name or club of 40 characters whole.
TEST_F(FocusTest, ProfileDialogIsWideEnoughForFortyCharacters) {
    qt_application();
    app::apply_dark_mode();
    app::QtDialogs dialogs;
    for (const QString& text : {QString("SG Blau-Weiß Großenhainer Sportfreund 08"),
                                QString("MAXIMILIAN WOLFGANG OBERHAUSEN-SCHWARZEN")}) {
        ASSERT_EQ(text.size(), 40);
        int room = 0, needed = 1;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* field = dialog->findChild<QLineEdit*>();
            field->setText(text);
            const QMargins margins = field->textMargins();
            room = field->width() - margins.left() - margins.right() - 8; // frame and padding
            needed = field->fontMetrics().horizontalAdvance(text);
            dialog->accept();
        });
        EXPECT_EQ(dialogs.ask_text(nullptr, "Einstellungen", "Dein Name:"), text);
        EXPECT_GE(room, needed) << text.toStdString();
    }
}

// The focus goes where the next key is wanted: to the activity after a save
// and after loading a row; Escape gives the date field back its date.
TEST_F(FocusTest, FocusFollowsTheWork) {
    store_profile();
    db().insert_entry("2025-03-02", "Training", 1.5);
    auto& window = open_shown();
    window.ent_date->setText("2025-03-14");
    window.ent_task->setText("Platzpflege");
    window.ent_hours->setText("2");
    window.ent_hours->setFocus();
    QTest::keyClick(window.ent_hours, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), window.ent_task);
    EXPECT_EQ(window.ent_date->text(), "2025-03-14") << "the date stays";

    for (Qt::Key key : {Qt::Key_F2, Qt::Key_Return}) {
        window.scroll->setFocus();
        window.scroll->setCurrentIndex(window.entries().index(1, 0));
        QTest::keyClick(window.scroll, key);
        QCoreApplication::processEvents(); // the load is queued
        EXPECT_EQ(QApplication::focusWidget(), window.ent_task) << key;
        EXPECT_EQ(window.ent_task->text(), "Training");
        EXPECT_EQ(window.ent_date->text(), "2025-03-02");
    }
    QTest::keyClick(window.ent_task, Qt::Key_Escape);
    EXPECT_FALSE(window.edit_id);
    EXPECT_EQ(window.ent_date->text(), "2025-03-14") << "the date from before the load";
}

} // namespace
} // namespace testing_app
