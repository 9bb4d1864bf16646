// What a screen reader is told, as the events and answers that reach Qt's
// platform bridge: no focus for a list cell the keyboard is not in, text
// fields whose text-attribute run spans the whole text, a refused date
// spoken as a message instead of a description change, and messages held
// while a modal dialog is open or the window is not active; and Qt's own
// answers that make each of these workarounds necessary.
#include "app/accessible.h"
#include "app/entry_choice.h"
#include "app/period.h"
#include "app/qt_workarounds.h"
#include "app/status_line.h"
#include "tests/app/app_fixture.h"

#include <QAccessible>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

namespace testing_app {
namespace {

// One accessibility event as the bridge would have seen it.
struct Seen {
    QAccessible::Event type;
    QAccessible::Role role;
    QString name;
    QObject* object;
};

std::vector<Seen>* seen_events = nullptr; // the handler is a plain function

void record(QAccessibleEvent* event) {
    if (!seen_events)
        return;
    QAccessibleInterface* face = event->accessibleInterface();
    seen_events->push_back({event->type(), face ? face->role() : QAccessible::NoRole,
                            face ? face->text(QAccessible::Name) : QString(), event->object()});
}

class AccessibleTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        QAccessible::installUpdateHandler(record);
        // Qt sends its events only while an assistive technology has switched
        // the platform's accessibility on.
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
        seen_events = &events;
    }
    void TearDown() override {
        seen_events = nullptr;
        plain_window_.reset();
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
        QAccessible::installUpdateHandler(nullptr);
        AppTest::TearDown();
    }

    app::App& open_shown() {
        app::App& window = open(QDate(2025, 3, 15));
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return window;
    }
    // A plain window, shown and active, as the window manager leaves the
    // program's window, with the program's accessibility installed.
    QWidget& active_window() {
        app::install_accessibility();
        plain_window_ = std::make_unique<QWidget>();
        plain_window_->show();
        QApplication::setActiveWindow(plain_window_.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(plain_window_.get()));
        return *plain_window_;
    }
    // A wait that a delay of `delay` fits into with room to spare.
    static int wait_longer_than(std::chrono::milliseconds delay) {
        return static_cast<int>(delay.count()) + 500;
    }
    // Runs queued work, then forgets what was seen so far.
    void settle() {
        QCoreApplication::processEvents();
        events.clear();
    }
    std::vector<Seen> of_type(QAccessible::Event type) const {
        std::vector<Seen> found;
        for (const Seen& event : events)
            if (event.type == type)
                found.push_back(event);
        return found;
    }
    // The names of the messages spoken (notifications shown), in order.
    QStringList spoken() const {
        QStringList texts;
        for (const Seen& event : of_type(QAccessible::ObjectShow))
            if (event.role == QAccessible::Notification)
                texts << event.name;
        return texts;
    }

    std::vector<Seen> events;

private:
    std::unique_ptr<QWidget> plain_window_;
};

// F10 opens the first menu without a chosen item: the menu is reported by
// its name.
TEST_F(AccessibleTest, F10ReportsTheOpenMenuByItsName) {
    store_profile();
    auto& window = open_shown();
    QMenu* file = window.menuBar()->actions()[0]->menu();
    settle();
    QTest::keyClick(window.ent_task, Qt::Key_F10);
    ASSERT_TRUE(file->isVisible());
    QCoreApplication::processEvents();
    const std::vector<Seen> focus = of_type(QAccessible::Focus);
    ASSERT_FALSE(focus.empty());
    EXPECT_EQ(focus.back().object, file);
    EXPECT_EQ(focus.back().role, QAccessible::PopupMenu);
    EXPECT_EQ(focus.back().name, "Datei");
    QTest::keyClick(file, Qt::Key_Escape);
}

// A screen reader's bridge comes up while the first start's questions wait
// for their answers. Filling the date field after that would be a change it
// hears, and reads as typed once the window shows with the field focused.
TEST_F(AccessibleTest, TheDateFieldIsFilledBeforeAScreenReaderListens) {
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
    next_answers = {QString("Erika Muster"), QString("TSV Beispiel")};
    next_on_ask = [] {
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
    };
    app::App& window = open(QDate(2025, 3, 15));
    ASSERT_EQ(dialogs->prompts.size(), 2u);
    ASSERT_EQ(window.ent_date->text(), "2025-03-15");
    for (const Seen& event : events)
        EXPECT_FALSE(event.object == window.ent_date &&
                     (event.type == QAccessible::TextInserted ||
                      event.type == QAccessible::TextUpdated))
            << std::hex << event.type;
}

// Under a screen reader, Alt's press reaches the widgets only after the
// screen reader has answered for it, and D's shortcut may have opened the
// Datei menu by then: that late press does not close the menu.
TEST_F(AccessibleTest, ALateAltPressLeavesTheMenuItsLetterOpened) {
    store_profile();
    auto& window = open_shown();
    QMenu* file = window.menuBar()->actions()[0]->menu();
    window.ent_task->setFocus();
    QKeyEvent alt_seen(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::AltModifier);
    QSpontaneKeyEvent::setSpontaneous(&alt_seen);
    qApp->notify(window.ent_task, &alt_seen); // as the window system hands it on
    window.menuBar()->setActiveAction(file->menuAction()); // as D's shortcut opens it
    ASSERT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }));
    QKeyEvent late_alt(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier); // posted: not spontaneous
    QCoreApplication::sendEvent(file, &late_alt);
    QCoreApplication::processEvents();
    EXPECT_TRUE(file->isVisible());

    // An Alt pressed in the open menu in turn still closes it.
    QKeyEvent alt_again(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(file, &alt_again);
    QCoreApplication::processEvents();
    EXPECT_FALSE(file->isVisible());
}

// Right in an open menu bar menu: the next menu's chosen item is the last
// thing reported, after the focus's way back through the window.
TEST_F(AccessibleTest, MovingToTheNextMenuReportsItsChosenItemLast) {
    store_profile();
    auto& window = open_shown();
    QMenu* file = window.menuBar()->actions()[0]->menu();
    QMenu* edit_menu = window.menuBar()->actions()[1]->menu();
    QTest::keyClick(window.ent_task, Qt::Key_F10);
    ASSERT_TRUE(file->isVisible());
    settle();
    QTest::keyClick(file, Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit_menu->isVisible(); }));
    QCoreApplication::processEvents();
    const std::vector<Seen> focus = of_type(QAccessible::Focus);
    ASSERT_FALSE(focus.empty());
    EXPECT_EQ(focus.back().object, edit_menu);
    EXPECT_EQ(focus.back().role, QAccessible::MenuItem);
    QTest::keyClick(edit_menu, Qt::Key_Escape);
}

// The list of entries an export names is read with its current entry as it
// opens, not only after the first arrow key.
TEST_F(AccessibleTest, TheEntryListOfAnExportReadsItsFirstEntryOnOpening) {
    QWidget& window = active_window();
    app::EntryChoice choice(&window, "Einträge prüfen", "1 Eintrag nicht enthalten.",
                            {app::Message("05.03.2025 · A · 1.00 h", "A, 5. März, 1 Stunde"),
                             app::Message("06.03.2025 · B · 2.00 h", "B, 6. März, 2 Stunden")});
    settle();
    choice.show();
    QApplication::setActiveWindow(&choice);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&choice));
    QCoreApplication::processEvents();
    const std::vector<Seen> focus = of_type(QAccessible::Focus);
    ASSERT_FALSE(focus.empty());
    EXPECT_EQ(focus.back().role, QAccessible::ListItem);
    EXPECT_EQ(focus.back().name, "A, 5. März, 1 Stunde");
}

TEST_F(AccessibleTest, AListCellIsReportedFocusedOnlyWhileTheListHasTheFocus) {
    store_profile();
    db().insert_entry("2025-03-03", "C", 3.0);
    db().insert_entry("2025-03-02", "B", 2.0);
    auto& window = open_shown();
    const auto cell_focus = [&] {
        int count = 0;
        for (const Seen& event : of_type(QAccessible::Focus))
            count += event.role == QAccessible::Cell;
        return count;
    };

    // A row is read as its date, activity and hours; no column is only
    // space, and the two buttons speak when the focus is on them.
    QAccessibleTableInterface* table =
        QAccessible::queryAccessibleInterface(window.scroll)->tableInterface();
    ASSERT_EQ(table->columnCount(), 5);
    for (int column = 0; column < table->columnCount(); ++column)
        EXPECT_EQ(table->cellAt(0, column)->text(QAccessible::Name).isEmpty(),
                  column >= app::EntryModel::edit_column)
            << column;

    // Entering the list: the table, then its current row's cell.
    settle();
    window.scroll->setFocus();
    QCoreApplication::processEvents();
    std::vector<Seen> focus = of_type(QAccessible::Focus);
    while (!focus.empty() && focus.front().role != QAccessible::Table)
        focus.erase(focus.begin());
    ASSERT_EQ(focus.size(), 2u) << "the table's own report comes first";
    EXPECT_EQ(focus.back().role, QAccessible::Cell);
    EXPECT_EQ(focus.back().name, "3. März");
    settle();
    QTest::keyClick(window.scroll, Qt::Key_Down);
    EXPECT_EQ(cell_focus(), 1) << "each arrow names its row";

    // A save from the form rebuilds the list, which restores its current
    // row, while the keyboard stays in the form: no cell is reported.
    window.ent_task->setFocus();
    window.ent_task->setText("A");
    window.ent_hours->setText("1");
    settle();
    window.save();
    window.undo();
    window.findChild<QComboBox*>(QStringLiteral("period"))->setCurrentText(app::alle_anzeigen);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.scroll->currentIndex().row(), 1) << "the row is kept all the same";
    EXPECT_EQ(cell_focus(), 0);
}

TEST_F(AccessibleTest, AFieldsTextIsOneAttributeRunFromStartToEnd) {
    store_profile();
    auto& window = open_shown();
    for (const QString text : {"2026-12-14", "2h", "Platzpflege am Sportplatz", ""}) {
        SCOPED_TRACE(text.toStdString());
        window.ent_hours->setText(text);
        QAccessibleTextInterface* face =
            QAccessible::queryAccessibleInterface(window.ent_hours)->textInterface();
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->text(0, face->characterCount()), text);
        for (int offset = 0; offset <= text.size(); ++offset) {
            int start = -2, end = -2;
            face->attributes(offset, &start, &end);
            EXPECT_EQ(start, 0) << offset;
            EXPECT_EQ(end, text.size()) << offset;
        }
    }
    // The field keeps what Qt's own interface says of it.
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(window.ent_date);
    EXPECT_EQ(field->role(), QAccessible::EditableText);
    EXPECT_EQ(field->text(QAccessible::Name), "Datum");
    EXPECT_EQ(field->text(QAccessible::Value), "2025-03-15");
    EXPECT_TRUE(field->state().editable);
    ASSERT_NE(field->editableTextInterface(), nullptr);
    field->editableTextInterface()->replaceText(5, 7, "04");
    EXPECT_EQ(window.ent_date->text(), "2025-04-15");
}

// Qt's own answers that the workarounds stand in for, on widgets that keep
// Qt's interfaces. Each workaround is built for the Qt releases that need it
// (app/qt_workarounds.h): where it is built and Qt answers as a screen
// reader needs, it can go; where it is left out and Qt still answers as
// before, its bound must go up.
TEST_F(AccessibleTest, QtsOwnInterfacesStillNeedTheWorkarounds) {
    const auto expect_needed = [](bool qt_still_needs_it, bool built, const char* workaround,
                                  const char* qt_does) {
        EXPECT_EQ(qt_still_needs_it, built)
            << (built ? "Qt no longer " : "Qt still ") << qt_does << ": " << workaround
            << (built ? " can go" : " is still needed for this Qt") << " (app/qt_workarounds.h)";
    };
    QWidget& window = active_window();
    auto* hidden = new QLineEdit(&window); // a field that hides its text keeps Qt's
    hidden->setEchoMode(QLineEdit::Password);
    hidden->setText(QStringLiteral("2h"));
    auto* editable = new QComboBox(&window); // one that can be typed in keeps Qt's
    editable->setEditable(true);
    auto* frame = new QFrame(&window);
    QStandardItemModel model(2, 1);
    auto* table = new QTableView(&window);
    table->setModel(&model);
    auto* field = new QLineEdit(QStringLiteral("2026-12-14"), &window);
    for (QWidget* widget :
         {static_cast<QWidget*>(hidden), static_cast<QWidget*>(editable),
          static_cast<QWidget*>(frame), static_cast<QWidget*>(table), static_cast<QWidget*>(field)})
        widget->show();
    hidden->setFocus();
    settle();

    int start = -2, end = -2;
    QAccessible::queryAccessibleInterface(hidden)->textInterface()->attributes(1, &start, &end);
    expect_needed(end - start == 0, EINSATZBUCH_QT_LINE_EDIT_RUNS, "LineEditAccessible",
                  "answers a field's text attributes with an empty run");

    expect_needed(QAccessible::queryAccessibleInterface(frame)->role() == QAccessible::Border,
                  EINSATZBUCH_QT_FRAME_ROLE, "mark_as_panel's role",
                  "reports a plain frame as a border, which its AT-SPI bridge calls a frame");

    expect_needed(
        !QAccessible::queryAccessibleInterface(editable)->text(QAccessible::Accelerator).isEmpty(),
        EINSATZBUCH_QT_COMBO_BOX_ACCELERATOR, "ComboBoxAccessible",
        "names a key as a drop-down's accelerator");

    const auto cell_focused = [this] {
        const std::vector<Seen> focus = of_type(QAccessible::Focus);
        return std::any_of(focus.begin(), focus.end(),
                           [](const Seen& event) { return event.role == QAccessible::Cell; });
    };
    table->setCurrentIndex(model.index(1, 0));
    QCoreApplication::processEvents();
    expect_needed(cell_focused(), EINSATZBUCH_QT_TABLE_FOCUS, "EntryView::currentChanged",
                  "reports a table's cell focused without the keyboard focus");

    settle();
    table->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    expect_needed(!cell_focused(), EINSATZBUCH_QT_VIEW_FOCUS_ITEM, "report_current_item",
                  "reports a table that takes the focus without its current cell");

    settle();
    field->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    std::vector<QAccessible::Event> order;
    for (const Seen& event : events)
        if (event.object == field &&
            (event.type == QAccessible::Focus || event.type == QAccessible::TextSelectionChanged))
            order.push_back(event.type);
    ASSERT_FALSE(order.empty());
    expect_needed(order.front() == QAccessible::TextSelectionChanged,
                  EINSATZBUCH_QT_FIELD_SELECTS_BEFORE_FOCUS, "App::eventFilter's focus-in",
                  "reports a field's selection before its focus");

    auto* bar = new QMenuBar(&window);
    QMenu* menu = bar->addMenu(QStringLiteral("&Datei"));
    menu->addAction(QStringLiteral("&Beenden"));
    bar->show();
    settle();
    bar->setActiveAction(menu->menuAction());
    QCoreApplication::processEvents();
    ASSERT_TRUE(menu->isVisible());
    ASSERT_EQ(menu->activeAction(), nullptr);
    const std::vector<Seen> focus = of_type(QAccessible::Focus);
    expect_needed(std::none_of(focus.begin(), focus.end(),
                               [&](const Seen& event) { return event.object == menu; }),
                  EINSATZBUCH_QT_MENU_FOCUS, "report_menu",
                  "leaves a menu opened without a chosen item unreported");
    menu->hide();
}

// A date the form refuses is heard once, with its reason, as the message of
// the save; typing says nothing per key, and nothing is told as a change of
// the field's description (which reaches Orca 43 without its text).
TEST_F(AccessibleTest, ARefusedDateIsSpokenOnceWithItsReason) {
    store_profile();
    auto& window = open_shown();
    window.ent_date->setFocus();
    window.ent_date->selectAll();
    window.ent_hours->setText("2");
    settle();
    QTest::keyClicks(window.ent_date, "29.2.2025");
    QCoreApplication::processEvents();
    EXPECT_TRUE(spoken().isEmpty());
    QTest::keyClick(window.ent_date, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(spoken(),
              QStringList{"Nicht gespeichert: Kein gültiges Datum, der Februar hat 28 Tage"});
    EXPECT_TRUE(of_type(QAccessible::DescriptionChanged).empty());
    EXPECT_TRUE(window.ent_date->hasFocus());
}

// The export button says what it will write, as its description, which
// follows the period without a description-change event.
TEST_F(AccessibleTest, TheExportButtonDescribesWhatItWillWrite) {
    store_profile();
    db().insert_entry("2024-06-01", "Sommerfest", 3.0);
    auto& window = open_shown();
    QAccessibleInterface* button =
        QAccessible::queryAccessibleInterface(window.findChild<QPushButton*>("export"));
    EXPECT_EQ(button->text(QAccessible::Name), "PDF Export (Okular)");
    EXPECT_EQ(button->text(QAccessible::Description),
              "Schreibt die Abrechnung für März 2025 und öffnet sie");
    settle();
    window.findChild<QComboBox*>(QStringLiteral("period"))->setCurrentText("Jahr 2024");
    QCoreApplication::processEvents();
    EXPECT_EQ(button->text(QAccessible::Description),
              "Schreibt den Jahresnachweis 2024 und öffnet ihn");
    EXPECT_TRUE(of_type(QAccessible::DescriptionChanged).empty());
}

TEST_F(AccessibleTest, MessagesOfOneActionAreSpokenTogetherAfterIt) {
    QWidget& window = active_window();
    auto* announcer = new app::Announcer(&window);
    announcer->announce("Gespeichert.");
    announcer->announce("");
    announcer->announce("Gesamtstunden: 2.00 h");
    EXPECT_TRUE(spoken().isEmpty()) << "not before the handler has returned";
    QCoreApplication::processEvents();
    EXPECT_EQ(spoken(), QStringList{"Gespeichert. Gesamtstunden: 2.00 h"});
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(announcer);
    EXPECT_EQ(face->parent()->object(), &window);
}

// Orca stops speaking when the window it presents is deactivated, and speaks
// a window that comes back: a message is held while a modal dialog is open
// and sent once the window is active again and has reported its focus.
TEST_F(AccessibleTest, AMessageToldAroundAModalDialogIsSpokenOnceTheWindowIsBack) {
    QWidget& window = active_window();
    auto* field = new QLineEdit(&window);
    field->show();
    field->setFocus();
    auto* announcer = new app::Announcer(&window);
    QDialog box(&window);
    (new QPushButton(QStringLiteral("OK"), &box))->setFocus(); // takes the focus, as in a box
    box.setModal(true);
    box.show();
    QApplication::setActiveWindow(&box);
    ASSERT_EQ(QApplication::activeModalWidget(), &box);

    // Told as the box opens, and while it is open: nothing is said, also
    // long after the fallback's time.
    settle();
    announcer->announce("Nicht gespeichert: Stunden „2h“ sind keine Zahl");
    QCoreApplication::processEvents();
    announcer->announce("Zweite Meldung");
    QTest::qWait(wait_longer_than(app::Announcer::fallback_delay));
    EXPECT_TRUE(spoken().isEmpty());
    EXPECT_TRUE(announcer->holding());

    // The box closes and the window manager gives the window back: its
    // focus report goes first, then, after a moment, the held messages.
    box.accept();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    EXPECT_TRUE(spoken().isEmpty()) << "not before the window's own words";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spoken().isEmpty(); },
                                wait_longer_than(app::Announcer::settle_delay)));
    EXPECT_EQ(spoken(),
              QStringList{"Nicht gespeichert: Stunden „2h“ sind keine Zahl Zweite Meldung"});
    const auto focus = std::find_if(events.begin(), events.end(), [&](const Seen& event) {
        return event.type == QAccessible::Focus && event.object == field;
    });
    const auto shown = std::find_if(events.begin(), events.end(), [](const Seen& event) {
        return event.type == QAccessible::ObjectShow && event.role == QAccessible::Notification;
    });
    EXPECT_LT(focus, shown) << "the window's focus is reported before the message";

    // Said once; the next message goes out as before, after its handler.
    settle();
    announcer->announce("Gelöscht");
    QCoreApplication::processEvents();
    EXPECT_EQ(spoken(), QStringList{"Gelöscht"});
    QTest::qWait(wait_longer_than(app::Announcer::fallback_delay));
    EXPECT_EQ(spoken(), QStringList{"Gelöscht"}) << "not again from a timer";
}

// A window manager that does not give the window back, or a user who has
// gone to another program: held messages are sent after the fallback time,
// counted from the closing of the last modal dialog.
TEST_F(AccessibleTest, WithoutTheWindowsActivationHeldMessagesAreSentAfterTheFallbackTime) {
    QWidget& window = active_window();
    auto* announcer = new app::Announcer(&window);
    QWidget elsewhere;
    elsewhere.show();
    QApplication::setActiveWindow(&elsewhere);
    ASSERT_FALSE(window.isActiveWindow());

    // No dialog: the fallback time from the message on.
    settle();
    QElapsedTimer since;
    since.start();
    announcer->announce("PDF geschrieben");
    QCoreApplication::processEvents();
    EXPECT_TRUE(spoken().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spoken().isEmpty(); },
                                wait_longer_than(app::Announcer::fallback_delay)));
    EXPECT_GE(since.elapsed(), app::Announcer::fallback_delay.count());
    EXPECT_EQ(spoken(), QStringList{"PDF geschrieben"});

    // A dialog open longer than the fallback time: counted from its closing.
    settle();
    QDialog box(&window);
    box.setModal(true);
    box.show();
    announcer->announce("Keine Einträge im Februar 2025: kein PDF geschrieben");
    QTest::qWait(wait_longer_than(app::Announcer::fallback_delay));
    EXPECT_TRUE(spoken().isEmpty());
    box.reject();
    QApplication::setActiveWindow(&elsewhere);
    since.restart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spoken().isEmpty(); },
                                wait_longer_than(app::Announcer::fallback_delay)));
    EXPECT_GE(since.elapsed(), app::Announcer::fallback_delay.count());
    QTest::qWait(wait_longer_than(app::Announcer::fallback_delay));
    EXPECT_EQ(spoken(), QStringList{"Keine Einträge im Februar 2025: kein PDF geschrieben"});
}

TEST_F(AccessibleTest, PeriodChangesAndTheTwoColumnsAreNamed) {
    store_profile("Erika Muster", "TSV Beispiel");
    db().insert_entry("2025-02-10", "Training", 1.5);
    auto& window = open_shown();
    for (QWidget* column : {window.sidebar, window.main})
        EXPECT_EQ(QAccessible::queryAccessibleInterface(column)->role(), QAccessible::Grouping)
            << "a frame is taken for the window";
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.sidebar)->text(QAccessible::Name),
              "Erika Muster, TSV Beispiel");

    // Every message of the status line is spoken as it appears; a change of
    // the period names the period.
    auto* period = window.findChild<QComboBox*>(QStringLiteral("period"));
    settle();
    period->setCurrentText(app::letzter_monat);
    QCoreApplication::processEvents();
    ASSERT_EQ(spoken().size(), 1);
    EXPECT_EQ(spoken()[0], "Februar 2025, Gesamt 1,5");
    EXPECT_EQ(window.lbl_status->text(), "Februar 2025 · Gesamtstunden: 1.50 h");
    settle();
    period->setCurrentText(app::aktueller_monat);
    QCoreApplication::processEvents();
    EXPECT_EQ(spoken(), QStringList{"Keine Einträge im März 2025"});
    // Orca's status bar command reads the message as it was spoken.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.lbl_status)->role(),
              QAccessible::StatusBar);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.lbl_status)->text(QAccessible::Name),
              "Keine Einträge im März 2025");
}

// Keypad Enter is the screen reader's "where am I" key. While an assistive
// technology is active it acts nowhere in the program, in the fields, on the
// buttons or in the list; Return acts everywhere, and without an assistive
// technology keypad Enter does what Return does, as it always did.
TEST_F(AccessibleTest, KeypadEnterActsOnlyWithoutAScreenReader) {
    store_profile();
    db().insert_entry("2025-03-02", "B", 2.0);
    auto& window = open_shown();
    auto* export_button = window.findChild<QPushButton*>(QStringLiteral("export"));
    struct Case {
        const char* label;
        std::function<QWidget*()> focus; // prepares the control and returns it
        std::function<bool()> acted;     // what the key did when it acted
        std::function<void()> reset; // after a key that acted
    };
    const auto saved = [&] { return db().list_entries().size() > 1; };
    // Each control as the keys find it; what the key did, and its undoing.
    const Case cases[] = {
        {"hours field",
         [&] {
             window.ent_task->setText("A");
             window.ent_hours->setText("1");
             return window.ent_hours;
         },
         saved, [&] { window.undo(); }},
        {"the loaded entry's activity",
         [&] {
             window.edit(window.entries().row(0));
             window.ent_hours->setText("3");
             return window.ent_task;
         },
         [&] { return db().list_entries().front().stunden == 3.0; }, [&] { window.undo(); }},
        {"save button",
         [&] {
             window.ent_task->setText("A");
             window.ent_hours->setText("1");
             return window.btn_save;
         },
         saved, [&] { window.undo(); }},
        {"export button", [&] { return export_button; },
         [&] { return !viewer->opened.empty(); }, [&] { viewer->opened.clear(); }},
        {"list",
         [&] {
             window.scroll->setCurrentIndex(window.entries().index(0, 0));
             return window.scroll;
         },
         [&] { return window.edit_id.has_value(); }, [] {}},
    };
    // A key as Qt's bridge hands it on after asking the screen reader: posted
    // to the focused widget, not spontaneous.
    const auto hand_on = [](QWidget* control, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QCoreApplication::postEvent(control, new QKeyEvent(QEvent::KeyPress, key, modifiers));
        QCoreApplication::postEvent(control, new QKeyEvent(QEvent::KeyRelease, key, modifiers));
        QCoreApplication::processEvents();
    };
    const auto platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const bool screen_reader : {true, false}) {
            platform->setActive(screen_reader);
            QWidget* control = c.focus();
            control->setFocus();
            hand_on(control, Qt::Key_Enter, Qt::KeypadModifier);
            QCoreApplication::processEvents();
            const bool acted = c.acted();
            EXPECT_EQ(acted, !screen_reader) << "screen reader: " << screen_reader;
            if (acted)
                c.reset();
            window.cancel_edit(); // nothing outside edit mode
        }
        platform->setActive(true);
        QWidget* control = c.focus();
        control->setFocus();
        hand_on(control, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::processEvents();
        EXPECT_TRUE(c.acted()) << "Return";
        c.reset();
        window.cancel_edit();
        QCoreApplication::processEvents();
    }
    // The key the screen reader is asked about comes to the window
    // spontaneously and passes; only its later copy for the widget is held back.
    QKeyEvent spontaneous(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    QSpontaneKeyEvent::setSpontaneous(&spontaneous);
    EXPECT_FALSE(app::keypad_enter_held_back(&spontaneous));
    QKeyEvent posted(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(app::keypad_enter_held_back(&posted));
}

// Tab into a field selects its text. The screen reader learns of the focus
// before it learns of the selection, so that it reads the value once.
TEST_F(AccessibleTest, AFieldsFocusIsReportedBeforeItsSelection) {
    store_profile();
    auto& window = open_shown();
    window.ent_hours->setFocus();
    settle();
    QTest::keyClick(window.ent_hours, Qt::Key_Tab, Qt::ShiftModifier); // to the activity
    QTest::keyClick(window.ent_task, Qt::Key_Tab, Qt::ShiftModifier);  // to the date
    QCoreApplication::processEvents();
    ASSERT_TRUE(window.ent_date->hasFocus());
    EXPECT_EQ(window.ent_date->selectedText(), window.ent_date->text());
    const auto first = std::find_if(events.begin(), events.end(), [&](const Seen& event) {
        return event.object == window.ent_date &&
               (event.type == QAccessible::Focus || event.type == QAccessible::TextSelectionChanged);
    });
    ASSERT_NE(first, events.end());
    EXPECT_EQ(first->type, QAccessible::Focus);
}

// A switch of the month is heard as the drop-down's new value, the spoken
// message, the new total and the status line; the list sends its model's
// reset and nothing for its rows, however many the month holds, also after
// a screen reader has read a cell of it.
TEST_F(AccessibleTest, AMonthSwitchSendsNothingPerRow) {
    store_profile();
    // Both months more than the list shows at once: its scroll bar shows
    // for both.
    for (int i = 0; i < 100; ++i)
        db().insert_entry(QDate(i < 25 ? 2024 : 2025, i < 25 ? 12 : 1, 1 + i % 28)
                              .toString(Qt::ISODate)
                              .toStdString(),
                          "Training", 1.0);
    auto& window = open_shown();
    auto* period = window.findChild<QComboBox*>(QStringLiteral("period"));
    const auto switch_to = [&](const QString& month) {
        ASSERT_GE(period->findText(month), 0) << month.toStdString();
        settle();
        period->setCurrentText(month);
        QCoreApplication::processEvents();
    };
    switch_to(QStringLiteral("Januar 2025"));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(window.scroll);
    ASSERT_NE(list->tableInterface()->cellAt(0, 0), nullptr);

    switch_to(QStringLiteral("Dezember 2024"));
    ASSERT_EQ(window.entries().rowCount(), 25);
    const std::size_t fewer_rows = events.size();
    switch_to(QStringLiteral("Januar 2025"));
    ASSERT_EQ(window.entries().rowCount(), 75);
    EXPECT_EQ(events.size(), fewer_rows);
    for (const Seen& event : events)
        EXPECT_NE(event.role, QAccessible::Cell) << "a cell of the list is reported";
    EXPECT_EQ(spoken(), QStringList{"Januar 2025, Gesamt 75"});
}

} // namespace
} // namespace testing_app
