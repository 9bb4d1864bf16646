// The window's widgets, menus and keys, as the constructor builds them;
// the handlers they call live in app.cpp.
#include "app/accessible.h"
#include "app/app.h"
#include "app/dark_mode.h"
#include "app/elided_label.h"
#include "app/entry_model.h"
#include "app/entry_view.h"
#include "app/flat_button.h"
#include "app/qt_workarounds.h"
#include "app/row_delegate.h"
#include "app/status_line.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>
#include <utility>

namespace app {
namespace {

const QColor profile_colour(0x4d, 0x4d, 0x4d); // gray30

void set_fill(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

QFont arial(int point_size, bool bold) {
    QFont font(QStringLiteral("Arial"), point_size);
    font.setBold(bold);
    return font;
}

// Stacks `widget` in `column` with the given outer margins; a stretched widget
// takes the column's width less the horizontal margins, another is centred.
void stack(QVBoxLayout* column, QWidget* widget, int horizontal, int top, int bottom,
           bool stretched) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(horizontal, top, horizontal, bottom);
    row->setSpacing(0);
    if (stretched)
        row->addWidget(widget);
    else
        row->addWidget(widget, 0, Qt::AlignHCenter);
    column->addLayout(row);
}

QList<QKeySequence> undo_keys() {
    return {QKeySequence(Qt::CTRL | Qt::Key_Z)};
}

QList<QKeySequence> redo_keys() {
    return {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)};
}

} // namespace

void App::build_layout(const QPixmap& logo) {
    auto* central = new QWidget(this);
    auto* grid = new QGridLayout(central);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    setCentralWidget(central);

    build_sidebar(logo);
    // On a low screen the sidebar scrolls rather than making the window taller.
    auto* sidebar_area = new QScrollArea(central);
    sidebar_area->setObjectName(QStringLiteral("sidebar_area"));
    sidebar_area->setFrameShape(QFrame::NoFrame);
    sidebar_area->setFocusPolicy(Qt::NoFocus); // Tab goes from control to control
    sidebar_area->setFixedWidth(sidebar_width);
    sidebar_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sidebar_area->setWidgetResizable(true);
    sidebar_area->setWidget(sidebar);
    grid->addWidget(sidebar_area, 0, 0);

    build_main();
    auto* cell = new QWidget(central);
    auto* cell_layout = new QVBoxLayout(cell);
    cell_layout->setContentsMargins(10, 10, 10, 10);
    cell_layout->addWidget(main);
    grid->addWidget(cell, 0, 1);

    lbl_status = new StatusLine(central);
    connect(lbl_status, &StatusLine::said, announcer_, &Announcer::announce);
    grid->addWidget(lbl_status, 1, 0, 1, 2);

    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);
}

void App::build_sidebar(const QPixmap& logo) {
    sidebar = new QFrame(this);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setAutoFillBackground(true);
    set_fill(sidebar, QPalette::Window, QColor(frame_colour));
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    build_profile_lines(column, logo);
    build_form(column);
    build_period_filter(column);

    export_button_ = new FlatButton(QStringLiteral("PDF Export (Okular)"), sidebar);
    export_button_->setObjectName(QStringLiteral("export"));
    connect(export_button_, &QPushButton::clicked, this, [this] { export_pdf(); });
    stack(column, export_button_, 20, 5, 5, true);

    column->addStretch(1);

    auto* profile_button = new FlatButton(QStringLiteral("Profil bearbeiten"), sidebar);
    profile_button->setObjectName(QStringLiteral("profile"));
    profile_button->set_colours(profile_colour, Qt::white);
    connect(profile_button, &QPushButton::clicked, this, [this] { change_settings(); });
    stack(column, profile_button, 20, 20, 20, true);
}

void App::build_profile_lines(QVBoxLayout* column, const QPixmap& logo) {
    if (!logo.isNull()) {
        auto* picture = new QLabel(sidebar);
        picture->setObjectName(QStringLiteral("logo"));
        picture->setPixmap(logo);
        picture->setAccessibleName(QStringLiteral("Vereinslogo"));
        stack(column, picture, 0, 20, 20, false);
    }

    // Without an accessible name of their own, the labels are announced by
    // their text: the name and the club as they stand on the screen.
    const auto profile_line = [&](const char* setting, const QFont& font, int bottom) {
        auto* label =
            new QLabel(QString::fromStdString(env_.store.get_setting(setting, "")), sidebar);
        label->setFont(font);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        stack(column, label, 0, 0, bottom, true);
        return label;
    };
    lbl_user = profile_line("name", arial(16, true), 0);
    lbl_verein = profile_line("verein", arial(12, false), 20);
    name_sidebar();
}

void App::build_form(QVBoxLayout* column) {
    // `field`, when given, is made already; else a new, empty one.
    const auto entry = [&](const QString& placeholder, QLineEdit* field = nullptr) {
        if (field)
            field->setParent(sidebar);
        else
            field = new QLineEdit(sidebar);
        field->setPlaceholderText(placeholder);
        field->setAccessibleName(placeholder); // the field has no label but its placeholder
        field->setMinimumHeight(30);
        // What is typed is what is stored. (Setting the length sets the text
        // anew: a field made already has it.)
        if (field->maxLength() != std::numeric_limits<int>::max())
            field->setMaxLength(std::numeric_limits<int>::max());
        connect(field, &QLineEdit::returnPressed, this, [this] { save(); });
        // A refused save marks the field at fault until its text changes.
        connect(field, &QLineEdit::textChanged, field, [field] {
            if (field->property(warning_property).toBool()) {
                field->setProperty(warning_property, false);
                field->update();
            }
        });
        field->installEventFilter(this);
        stack(column, field, 20, 5, 5, true);
        return field;
    };
    entry(QStringLiteral("Datum"), ent_date);
    // The calendar's button beside the field; the keyboard opens it from the
    // field with Alt+Down, so the button is no stop of its own on the way.
    ent_date->setToolTip(QStringLiteral("Tag im Kalender wählen: Alt+Pfeil runter"));
    auto* calendar_button = new QToolButton(sidebar);
    calendar_button->setObjectName(QStringLiteral("calendar"));
    calendar_button->setText(QStringLiteral("\U0001F4C5")); // calendar
    calendar_button->setAccessibleName(QStringLiteral("Kalender"));
    calendar_button->setToolTip(QStringLiteral("Tag im Kalender wählen (Alt+Pfeil runter)"));
    calendar_button->setFocusPolicy(Qt::NoFocus);
    calendar_button->setMinimumHeight(30);
    connect(calendar_button, &QToolButton::clicked, this, [this] { open_calendar(); });
    auto* date_row = qobject_cast<QHBoxLayout*>(column->itemAt(column->count() - 1)->layout());
    date_row->setSpacing(4);
    date_row->addWidget(calendar_button);
    ent_task = entry(QStringLiteral("Tätigkeit"));
    ent_hours = entry(QStringLiteral("Stunden"));

    btn_save = new FlatButton(QString(), sidebar);
    set_edit_id(std::nullopt);
    connect(btn_save, &QPushButton::clicked, this, [this] { save(); });
    stack(column, btn_save, 20, 15, 15, true);
}

void App::build_period_filter(QVBoxLayout* column) {
    period_box_ = new QComboBox(sidebar);
    period_box_->setObjectName(QStringLiteral("period"));
    for (const Period& period : {Period::all(), Period::current(), Period::last()})
        add_period(period);
    period_box_->setCurrentIndex(period_box_->findData(QVariant::fromValue(Period::current())));
    filter_var = period_box_->currentText();
    // Announced by the period it shows; what it chooses goes into the description.
    period_box_->setAccessibleDescription(QStringLiteral("Zeitraum der Liste und des PDF-Exports"));
    period_box_->setMinimumHeight(30);
    connect(period_box_, &QComboBox::currentIndexChanged, this, [this] { period_changed(); });
    stack(column, period_box_, 20, 10, 10, true);
}

void App::build_main() {
    main = new QFrame(this);
    main->setObjectName(QStringLiteral("main"));
    mark_as_panel(main, QStringLiteral("Liste")); // entering it, Orca also reads the total
    main->setAutoFillBackground(true);
    set_fill(main, QPalette::Window, QColor(frame_colour));
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    scroll = new EntryView(main);
    model_ = &scroll->model();
    delegate_ = &scroll->delegate();
    set_fill(scroll->viewport(), QPalette::Base, QColor(window_colour));

    // The click arrives inside the view's event handler; the work runs once
    // that handler has returned, because it may reset the model.
    connect(delegate_, &RowDelegate::edit_clicked, this, [this](int row) {
        const core::Arbeitseinsatz entry = model_->row(row);
        QMetaObject::invokeMethod(
            this, [this, entry] { edit(entry); }, Qt::QueuedConnection);
    });
    connect(delegate_, &RowDelegate::delete_clicked, this, [this](int row) {
        const std::int64_t id = model_->row(row).id;
        QMetaObject::invokeMethod(
            this, [this, id] { delete_(id); }, Qt::QueuedConnection);
    });
    // The keys of the focused row do what its buttons do.
    connect(scroll, &EntryView::edit_requested, delegate_, &RowDelegate::edit_clicked);
    connect(scroll, &EntryView::delete_requested, delegate_, &RowDelegate::delete_clicked);

    auto* list_area = new QVBoxLayout;
    list_area->setContentsMargins(10, 10, 10, 10);
    list_area->addWidget(scroll);
    column->addLayout(list_area, 1);

    lbl_total = new ElidedLabel(main); // a total of any length never widens the window
    connect(model_, &EntryModel::total_changed, this, [this] {
        const Message total = this->total();
        lbl_total->setAccessibleName(total.spoken() + QStringLiteral(" Stunden"));
        lbl_total->setText(total.shown());
    });
    lbl_total->setFont(arial(16, true));
    stack(column, lbl_total, 0, 10, 10, false);

    // Read again after a change from elsewhere: the months may differ too.
    connect(model_, &EntryModel::reread, this, &App::list_reread);
}

void App::add_period(const Period& period) {
    period_box_->addItem(period.label(), QVariant::fromValue(period));
}

void App::bind_keys() {
    // Tab walks the form, the sidebar's buttons and then the list, which it
    // leaves again with one press.
    QWidget* order[] = {ent_date,
                        ent_task,
                        ent_hours,
                        btn_save,
                        period_box_,
                        export_button_,
                        findChild<QPushButton*>(QStringLiteral("profile")),
                        scroll};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { cancel_edit(); });

    // The menu keys of every desktop.
    auto* menu_bar = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menu_bar, &QShortcut::activated, this, &App::open_menu_bar);
    auto* context_menu = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
    connect(context_menu, &QShortcut::activated, this, &App::open_context_menu);
}

void App::open_menu_bar() {
    // The first menu opens, heard by its name; the arrow keys choose its
    // items and the other menu, Escape closes it, a second Escape leaves the
    // menu bar.
    menuBar()->setActiveAction(file_menu_->menuAction());
    report_menu(file_menu_);
}

void App::open_context_menu() {
    // What the Menu key does (Qt's X11 platform makes it a context menu
    // event): the focused control's own menu, at the control.
    QWidget* focused = QApplication::focusWidget();
    if (!focused || focused->window() != this)
        return;
    const QRect cursor = focused->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QPoint at = cursor.isValid() ? cursor.center() : focused->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, focused->mapToGlobal(at));
    QCoreApplication::sendEvent(focused, &event);
}

void App::build_menus() {
    file_menu_ = menuBar()->addMenu(QStringLiteral("&Datei"));
    file_menu_->setAccessibleName(QStringLiteral("Datei")); // heard as the menu opens
    follow_menu(file_menu_);
    connect(file_menu_->addAction(QStringLiteral("PDF &Export (Okular)")), &QAction::triggered,
            this, [this] { export_pdf(); });
    connect(file_menu_->addAction(QStringLiteral("&Jahresnachweis erstellen")), &QAction::triggered,
            this, [this] { export_year(); });
    connect(file_menu_->addAction(QStringLiteral("&CSV exportieren")), &QAction::triggered, this,
            [this] { export_csv(); });
    connect(file_menu_->addAction(QStringLiteral("&Ordner Einsatzbelege öffnen")),
            &QAction::triggered, this, [this] { open_statements_folder(); });
    connect(file_menu_->addAction(QStringLiteral("&Profil bearbeiten")), &QAction::triggered, this,
            [this] { change_settings(); });
    connect(file_menu_->addAction(QStringLiteral("Sicherung &wiederherstellen…")),
            &QAction::triggered, this, [this] { restore_copy(); });
    file_menu_->addSeparator();
    quit_action_ = file_menu_->addAction(QStringLiteral("&Beenden"));
    quit_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit_action_, &QAction::triggered, this, &QWidget::close);

    QMenu* edit_menu = menuBar()->addMenu(QStringLiteral("&Bearbeiten"));
    edit_menu->setAccessibleName(QStringLiteral("Bearbeiten"));
    follow_menu(edit_menu);
    edit_menu->addAction(history_action(true));
    edit_menu->addAction(history_action(false));
    connect(&history_, &History::changed, this, &App::name_history_actions);
    name_history_actions();
    edit_menu->addSeparator();
    QAction* reload_action = edit_menu->addAction(QStringLiteral("&Neu laden"));
    reload_action->setShortcut(QKeySequence(Qt::Key_F5));
    connect(reload_action, &QAction::triggered, this, [this] { reload(); });
}

QAction* App::history_action(bool back) {
    auto* action = new QAction(this);
    (back ? undo_action_ : redo_action_) = action;
    // The window's step also leaves edit mode first, brings the list up to
    // date and answers in the status line.
    connect(action, &QAction::triggered, this, [this, back] { go_in_history(back); });
    action->setShortcuts(back ? undo_keys() : redo_keys());
    // A held key takes no step after the first: the key's repeats are
    // ignored (QShortcutMap skips them for an action that does not repeat).
    action->setAutoRepeat(false);
    return action;
}

void App::name_history_actions() {
    for (const bool back : {true, false}) {
        QAction* action = back ? undo_action_ : redo_action_;
        if (!action)
            continue;
        const QString name = back ? QStringLiteral("&Rückgängig") : QStringLiteral("&Wiederholen");
        // In edit mode the key first leaves it, whether or not there is a step.
        const Message step = edit_id ? Message(QStringLiteral("Bearbeiten abbrechen"))
                                     : history_.next_step(back);
        QString shown = step.shown();
        shown.replace(QLatin1Char('&'), QStringLiteral("&&")); // no mnemonic from an activity
        action->setText(shown.isEmpty() ? name : name + QStringLiteral(": ") + shown);
        // Read without the "·" of the entry.
        QString spoken = name;
        spoken.remove(QLatin1Char('&'));
        if (!step.isEmpty())
            spoken += QStringLiteral(": ") + step.spoken();
        action->setProperty(spoken_property, spoken);
        action->setEnabled(edit_id || (back ? history_.can_undo() : history_.can_redo()));
    }
}

namespace {

bool is_modifier(int key) {
    return key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt ||
           key == Qt::Key_Meta || key == Qt::Key_AltGr || key == Qt::Key_Super_L ||
           key == Qt::Key_Super_R;
}

} // namespace

bool App::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ent_date && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier) {
            open_calendar();
            return true;
        }
    }
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        field_took_typing_ = false; // a new series of keys
#if EINSATZBUCH_QT_FIELD_SELECTS_BEFORE_FOCUS
    // A line edit selects its text when Tab brings the focus, inside its
    // focus-in handler, and QWidget::setFocus() reports the focus to
    // assistive technology only after that handler: Orca 43 reads the
    // selection of a field it does not yet take as focused, then the focused
    // field with its selected text, so the value twice (see
    // app/qt_workarounds.h). Here the field takes the focus without
    // selecting, and selects right after the focus is reported: Orca, a
    // moment behind, reads the focused field with its selection once and
    // finds the selection unchanged when its event comes.
    if (field && event->type() == QEvent::FocusIn && QAccessible::isActive() &&
        !field->hasSelectedText()) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
            reason == Qt::ShortcutFocusReason) {
            QFocusEvent without_selecting(QEvent::FocusIn, Qt::OtherFocusReason);
            QCoreApplication::sendEvent(field, &without_selecting);
            QMetaObject::invokeMethod(
                field,
                [field] {
                    if (field->hasFocus() && !field->hasSelectedText())
                        field->selectAll();
                },
                Qt::QueuedConnection);
            return true;
        }
    }
#endif
    if (field && event->type() == QEvent::ContextMenu) {
        // The field's own menu, named after the field for a screen reader.
        auto* request = static_cast<QContextMenuEvent*>(event);
        QMenu* menu = field->createStandardContextMenu();
        menu->setAccessibleName(field->accessibleName());
        // Qt shows no keys for the field's Undo and Redo (its first two
        // items), because the window's history has the same; in a field they
        // undo its typing first (see below), so they are the field's keys.
        const QList<QAction*> items = menu->actions();
        if (!field->isReadOnly() && items.size() >= 2)
            for (const auto& [item, keys] : {std::pair{items[0], undo_keys()}, {items[1], redo_keys()}})
                if (!item->text().contains(QLatin1Char('\t')))
                    item->setText(item->text() + QLatin1Char('\t') +
                                  keys.first().toString(QKeySequence::NativeText));
        open_menu(menu, request->globalPos());
        return true;
    }
    if (!field)
        return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        const bool undoes = undo_keys().contains(pressed);
        if (!undoes && !redo_keys().contains(pressed)) {
            if (event->type() == QEvent::KeyPress && !is_modifier(key->key()))
                field_took_typing_ = false; // typing, or a move: a new series of keys
            break;
        }
        // The field takes the key, so that the window's action does not run
        // from here; the press is decided below.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        // The field's own typing first, as in every editor.
        if (undoes ? field->isUndoAvailable() : field->isRedoAvailable()) {
            undoes ? field->undo() : field->redo();
            field_took_typing_ = true;
            return true;
        }
        // A held key, or a press of the series that took the typing back,
        // never reaches a saved change.
        if (key->isAutoRepeat())
            return true;
        if (field_took_typing_) {
            tell(Message(undoes ? QStringLiteral("Im Feld ist nichts mehr rückgängig zu machen — "
                                                 "gespeicherte Änderungen: Strg+Z in der Liste")
                                : QStringLiteral("Im Feld ist nichts mehr zu wiederholen — "
                                                 "gespeicherte Änderungen: Strg+Umschalt+Z in der "
                                                 "Liste")));
            return true;
        }
        go_in_history(undoes);
        return true;
    }
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace app
