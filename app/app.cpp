#include "app/app.h"

#include "app/accessible.h"
#include "app/dark_mode.h"
#include "app/date_hint.h"
#include "app/elided_label.h"
#include "app/entry_model.h"
#include "app/entry_text.h"
#include "app/entry_view.h"
#include "app/flat_button.h"
#include "app/period.h"
#include "app/row_delegate.h"
#include "app/status_line.h"
#include "statement/export.h"
#include "statement/statement.h"
#include "store/datum.h"
#include "store/exact_sum.h"
#include "store/zahlen.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <iostream>
#include <limits>
#include <stdexcept>

namespace app {
namespace {

const QColor save_colour(0x2e, 0xcc, 0x71);
const QColor update_colour(0xff, 0xa5, 0x00);  // orange
const QColor profile_colour(0x4d, 0x4d, 0x4d); // gray30
const QColor dark_text(0x1d, 0x1d, 0x1d);

std::string utf8(const QString& text) {
    return text.toStdString();
}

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

// The logo at its own size and as the sidebar's 80 x 80 picture, both from
// one reading of the file; both null when there is no readable image.
struct LogoImages {
    QImage full;
    QPixmap picture;
};

LogoImages read_logo(const QString& path) {
    try {
        if (path.isEmpty())
            return {};
        QImage image = QImageReader(path).read(); // null for a missing file too
        if (image.isNull())
            return {};
        // Painting wants premultiplied pixels; converting once here spares
        // the scaling and the icon a conversion each.
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
        QPixmap picture =
            QPixmap::fromImage(image.scaled(80, 80, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        return {std::move(image), std::move(picture)};
    } catch (...) {
        return {};
    }
}

QList<QKeySequence> undo_keys() {
    return {QKeySequence(Qt::CTRL | Qt::Key_Z)};
}

QList<QKeySequence> redo_keys() {
    return {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)};
}

// Runs one user action's work; a failure ends it with one line on stderr.
// Returns whether the work ran to its end.
template <typename Work> bool handle(const char* action, Work&& work) {
    try {
        work();
        return true;
    } catch (const std::exception& error) {
        std::cerr << "einsatzbuch: " << action << ": " << error.what() << '\n';
    } catch (...) {
        std::cerr << "einsatzbuch: " << action << ": unbekannter Fehler\n";
    }
    return false;
}

} // namespace

QSize initial_size(QSize available) {
    // The available area holds the frame too, whose size is known only once
    // the window is shown: leave room for a title bar and borders.
    return QSize(1100, 800).boundedTo(available - QSize(frame_allowance, 2 * frame_allowance));
}

App::App(Environment environment) : env_(std::move(environment)) {
    env_.store.init_db();
    setWindowTitle(QStringLiteral("Einsatzbuch"));
    resize(initial_size(screen()->availableGeometry().size()));
    // The dark look is the whole application's: the start sets it once,
    // before the window is built.
    // Read once: the icon and the sidebar picture are both made from it.
    LogoImages logo = read_logo(env_.logo_file);
    set_window_icon(std::move(logo.full));
    install_accessibility();
    announcer_ = new Announcer(this);
    if (env_.store.get_setting("name", "").empty())
        ask_profile();
    build_layout(logo.picture);
    build_menus();
    bind_keys();
    refresh_table();
}

App::~App() = default;

void App::set_window_icon(QImage logo) {
    if (logo.isNull())
        return;
    try {
        icon_photo = QPixmap::fromImage(std::move(logo));
        if (icon_photo.isNull())
            return;
        setWindowIcon(QIcon(icon_photo));
    } catch (...) {
        icon_photo = QPixmap();
    }
}

void App::change_settings() {
    handle("Profil", [this] {
        if (ask_profile())
            tell(QStringLiteral("Profil gespeichert: %1 · %2")
                     .arg(lbl_user->text(), lbl_verein->text()));
        else
            tell(QStringLiteral(
                "Profil nicht geändert: Name und Verein müssen beide ausgefüllt sein"));
    });
}

bool App::ask_profile() {
    const QString title = QStringLiteral("Einstellungen");
    const std::optional<QString> name =
        env_.dialogs->ask_text(this, title, QStringLiteral("Dein Name:"));
    const std::optional<QString> verein =
        env_.dialogs->ask_text(this, title, QStringLiteral("Dein Verein:"));
    if (!name || !verein || name->isEmpty() || verein->isEmpty())
        return false;
    env_.store.save_profile(utf8(*name), utf8(*verein));
    if (lbl_user && lbl_verein) {
        lbl_user->setText(*name);
        lbl_verein->setText(*verein);
        name_sidebar();
    }
    return true;
}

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

    auto* export_button = new FlatButton(QStringLiteral("PDF Export (Okular)"), sidebar);
    export_button->setObjectName(QStringLiteral("export"));
    connect(export_button, &QPushButton::clicked, this, [this] { export_pdf(); });
    stack(column, export_button, 20, 5, 5, true);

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
    const auto entry = [&](const QString& placeholder) {
        auto* field = new QLineEdit(sidebar);
        field->setPlaceholderText(placeholder);
        field->setAccessibleName(placeholder); // the field has no label but its placeholder
        field->setMinimumHeight(30);
        field->setMaxLength(std::numeric_limits<int>::max()); // what is typed is what is stored
        connect(field, &QLineEdit::returnPressed, this, [this] { save(); });
        field->installEventFilter(this);
        stack(column, field, 20, 5, 5, true);
        return field;
    };
    ent_date = entry(QStringLiteral("Datum"));
    // Under the date field, in the warning's amber, while its date will not count.
    lbl_date_hint = new QLabel(sidebar);
    lbl_date_hint->setObjectName(QStringLiteral("date_hint"));
    lbl_date_hint->setWordWrap(true);
    lbl_date_hint->setTextFormat(Qt::PlainText);
    set_fill(lbl_date_hint, QPalette::WindowText, warning_colour);
    lbl_date_hint->hide();
    stack(column, lbl_date_hint, 20, 0, 5, true);
    connect(ent_date, &QLineEdit::textChanged, this, [this] { show_date_hint(); });
    connect(ent_date, &QLineEdit::editingFinished, this, [this] {
        if (date_typed_)
            say_date_hint();
    });
    ent_date->setText(env_.clock->today().toString(Qt::ISODate));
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
    connect(period_box_, &QComboBox::currentIndexChanged, this, [this] {
        filter_var = period_box_->currentText();
        handle("Liste", [this] {
            refresh_table();
            tell_period();
        });
    });
    stack(column, period_box_, 20, 10, 10, true);
}

// A screen reader says the sidebar's name whenever the focus comes into it
// from the list, and at start: the profile is heard without a focus stop of
// its own, and the two labels, whose texts the name holds, are not read twice.
void App::name_sidebar() {
    QStringList profile;
    for (const QLabel* label : {lbl_user, lbl_verein})
        if (!label->text().isEmpty())
            profile << label->text();
    mark_as_panel(sidebar, profile.isEmpty() ? QStringLiteral("Kein Profil")
                                             : profile.join(QStringLiteral(", ")));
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
        const store::Arbeitseinsatz entry = model_->row(row);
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
        lbl_total->setText(QStringLiteral("Gesamtstunden: %1 h")
                               .arg(QString::fromStdString(model_->total().text())));
    });
    lbl_total->setFont(arial(16, true));
    stack(column, lbl_total, 0, 10, 10, false);
}

Period App::period() const {
    return period_box_->currentData().value<Period>();
}

void App::add_period(const Period& period) {
    period_box_->addItem(period.label(), QVariant::fromValue(period));
}

void App::refresh_table() {
    const std::optional<store::Monat> monat = list_filter(period(), env_.clock->today());
    model_->show(env_.store, monat); // the total comes with its signal
    listed_period_ = monat ? month_name(*monat) : QStringLiteral("Alle Einträge");
    scroll->set_empty_text(monat ? QStringLiteral("Keine Einträge im %1").arg(listed_period_)
                                 : QStringLiteral("Keine Einträge"));
}

void App::entry_changed(const EntryModel::Before& before) {
    if (list_filter(period(), env_.clock->today()) != model_->monat())
        return refresh_table(); // a new month began since the list was read
    try {
        model_->entry_changed(before);
    } catch (const std::exception&) {
        refresh_table(); // the list as the database has it, or the failure to the caller
    }
}

void App::bind_keys() {
    // Tab walks the form, the sidebar's buttons and then the list, which it
    // leaves again with one press.
    QWidget* order[] = {ent_date,
                        ent_task,
                        ent_hours,
                        btn_save,
                        period_box_,
                        findChild<QPushButton*>(QStringLiteral("export")),
                        findChild<QPushButton*>(QStringLiteral("profile")),
                        scroll};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { cancel_edit(); });
}

void App::build_menus() {
    file_menu_ = menuBar()->addMenu(QStringLiteral("&Datei"));
    connect(file_menu_->addAction(QStringLiteral("PDF &Export (Okular)")), &QAction::triggered,
            this, [this] { export_pdf(); });
    connect(file_menu_->addAction(QStringLiteral("&Jahresnachweis erstellen")), &QAction::triggered,
            this, [this] { export_year(); });
    connect(file_menu_->addAction(QStringLiteral("&CSV exportieren")), &QAction::triggered, this,
            [this] { export_csv(); });
    connect(file_menu_->addAction(QStringLiteral("&Profil bearbeiten")), &QAction::triggered, this,
            [this] { change_settings(); });
    file_menu_->addSeparator();
    quit_action_ = file_menu_->addAction(QStringLiteral("&Beenden"));
    quit_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit_action_, &QAction::triggered, this, &QWidget::close);

    QMenu* edit_menu = menuBar()->addMenu(QStringLiteral("&Bearbeiten"));
    edit_menu->addAction(history_action(true));
    edit_menu->addAction(history_action(false));
}

QAction* App::history_action(bool back) {
    const QUndoStack& stack = history_.stack();
    QAction* action = back ? stack.createUndoAction(this) : stack.createRedoAction(this);
    (back ? undo_action_ : redo_action_) = action;
    // Qt's action works the stack directly; the window's step also leaves
    // edit mode first, rebuilds the list and answers in the status line.
    disconnect(action, &QAction::triggered, nullptr, nullptr);
    connect(action, &QAction::triggered, this, [this, back] { go_in_history(back); });
    action->setShortcuts(back ? undo_keys() : redo_keys());
    // These run after the stack's own renaming and enabling and so have the
    // last word.
    for (auto changed : {&QUndoStack::undoTextChanged, &QUndoStack::redoTextChanged})
        connect(&stack, changed, this, &App::name_history_actions);
    for (auto changed : {&QUndoStack::canUndoChanged, &QUndoStack::canRedoChanged})
        connect(&stack, changed, this, &App::name_history_actions);
    name_history_actions();
    return action;
}

void App::name_history_actions() {
    const QUndoStack& stack = history_.stack();
    for (const bool back : {true, false}) {
        QAction* action = back ? undo_action_ : redo_action_;
        if (!action)
            continue;
        const QString name = back ? QStringLiteral("&Rückgängig") : QStringLiteral("&Wiederholen");
        // In edit mode the key first leaves it, whether or not there is a step.
        QString step = edit_id ? QStringLiteral("Bearbeiten abbrechen")
                               : (back ? stack.undoText() : stack.redoText());
        step.replace(QLatin1Char('&'), QStringLiteral("&&")); // no mnemonic from an activity
        action->setText(step.isEmpty() ? name : name + QStringLiteral(": ") + step);
        action->setEnabled(edit_id || (back ? stack.canUndo() : stack.canRedo()));
    }
}

bool App::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        const auto among = [&](const QList<QKeySequence>& keys) { return keys.contains(pressed); };
        const bool undoes = among(undo_keys());
        if (undoes || among(redo_keys())) {
            // The field's own typing first, as in every editor; a field with
            // nothing of its own to undo lets the key through to the window.
            const auto* field = qobject_cast<QLineEdit*>(watched);
            if (field && (undoes ? field->isUndoAvailable() : field->isRedoAvailable()))
                return false;
            return true; // not taken by the field: the window's action runs
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void App::set_edit_id(std::optional<std::int64_t> id) {
    edit_id = id;
    const bool editing = id.has_value();
    btn_save->setText(editing ? QStringLiteral("Update") : QStringLiteral("Speichern"));
    btn_save->set_colours(editing ? update_colour : save_colour, dark_text);
    name_history_actions();
}

void App::tell(const QString& text) {
    if (lbl_status)
        lbl_status->say(text);
}

void App::tell_period() {
    if (model_->rowCount() == 0)
        tell(scroll->empty_text());
    else
        tell(QStringLiteral("%1 · %2").arg(listed_period_, lbl_total->text()));
}

void App::save() {
    QString failure;
    const bool saved = handle("Speichern", [&] {
        try {
            const QString datum = ent_date->text();
            const QString taetigkeit = ent_task->text();
            const std::optional<double> stunden = store::parse_hours(utf8(ent_hours->text()));
            if (!stunden)
                throw std::invalid_argument("Stunden „" + utf8(ent_hours->text()) +
                                            "“ sind keine Zahl");

            const Werte values{utf8(datum), utf8(taetigkeit), *stunden};
            const bool updated = edit_id.has_value();
            // The entry's row as listed before the change, for the total.
            EntryModel::Before before = updated ? model_->before_change(*edit_id)
                                                : EntryModel::Before{};
            const StepResult result =
                updated ? history_.update(*edit_id, values) : history_.save(values);
            if (result.outcome == StepResult::Outcome::gone) {
                // Keep what was typed, so that the next save stores it as a
                // new entry.
                set_edit_id(std::nullopt);
                throw std::runtime_error("den Eintrag gibt es nicht mehr, Speichern legt ihn "
                                         "neu an");
            }
            if (!result.applied())
                throw std::runtime_error(result.message.toStdString());
            before.id = result.focus.value_or(0);

            set_edit_id(std::nullopt);
            // setText rather than clear(): the fields keep no typing to undo,
            // so that Ctrl+Z next takes back this save.
            ent_date->setText(ent_date->text());
            ent_task->setText(QString());
            ent_hours->setText(QString());
            ent_task->setFocus(Qt::OtherFocusReason); // the date stays for the next entry
            entry_changed(before);

            // The whole list holds every entry, fetched or still to come.
            const bool listed = model_->row_of(before.id) || !model_->monat();
            const QString what = entry_text(values.datum, values.taetigkeit, values.stunden);
            const QString where = listed
                                      ? lbl_total->text()
                                      : QStringLiteral("nicht in der Liste „%1“").arg(filter_var);
            tell(QStringLiteral("%1: %2 — %3")
                     .arg(updated ? QStringLiteral("Geändert") : QStringLiteral("Gespeichert"),
                          what, where));
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
            throw;
        }
    });
    if (saved)
        return;
    // Every failure, wherever it happened, gets the same box; the status line
    // says what it was.
    tell(QStringLiteral("Nicht gespeichert: %1").arg(failure));
    handle("Speichern", [this] {
        env_.dialogs->show_error(this, QStringLiteral("Fehler"), QStringLiteral("Daten prüfen!"));
    });
}

void App::edit(const store::Arbeitseinsatz& row) {
    handle("Bearbeiten", [&] {
        if (!edit_id)
            date_before_edit_ = ent_date->text();
        ent_date->setText(QString::fromStdString(store::datum_text(row.datum)));
        ent_task->setText(QString::fromStdString(row.taetigkeit));
        ent_hours->setText(QString::fromStdString(store::shortest_text(row.stunden)));
        edit_before_ = Werte::of(row);
        set_edit_id(row.id);
        ent_task->setFocus(Qt::OtherFocusReason);
        tell(QStringLiteral("Bearbeiten: %1 — Return speichert, Escape bricht ab")
                 .arg(entry_text(edit_before_.datum, edit_before_.taetigkeit,
                                 edit_before_.stunden)));
    });
}

void App::cancel_edit() {
    if (!edit_id)
        return;
    set_edit_id(std::nullopt);
    ent_date->setText(date_before_edit_);
    ent_task->setText(QString());
    ent_hours->setText(QString());
    tell(QStringLiteral("Bearbeiten abgebrochen: %1 bleibt unverändert")
             .arg(entry_text(edit_before_.datum, edit_before_.taetigkeit, edit_before_.stunden)));
}

void App::show_date_hint() {
    const QString hint = date_hint(store::datum_art(utf8(ent_date->text())));
    // The tooltip is also the field's accessible description, read when the
    // field takes the focus. Setting the description itself would send Qt
    // 6.4's description-change event, which carries no text and reaches
    // Orca 43 as "bad content"; the warning is announced instead: when
    // typing ends, or at once when the text was put in by the program.
    ent_date->setToolTip(hint);
    if (ent_date->isModified()) // typed: textEdited would come only after this
        date_typed_ = true;
    else
        say_date_hint();
    ent_date->setProperty(warning_property, !hint.isEmpty()); // the style draws the frame
    ent_date->update();
    lbl_date_hint->setText(hint);
    lbl_date_hint->setVisible(!hint.isEmpty());
}

void App::say_date_hint() {
    date_typed_ = false;
    const QString hint = ent_date->toolTip();
    if (hint.isEmpty() || ent_date->text() == date_warned_) {
        if (hint.isEmpty())
            date_warned_.clear();
        return;
    }
    date_warned_ = ent_date->text();
    announcer_->announce(hint);
}

void App::undo() {
    go_in_history(true);
}

void App::redo() {
    go_in_history(false);
}

void App::go_in_history(bool back) {
    handle(back ? "Rückgängig" : "Wiederholen", [&] {
        // An edit in progress is never dropped silently: the first key only
        // leaves edit mode, and says so.
        if (edit_id) {
            cancel_edit();
            return;
        }
        const StepResult result = back ? history_.undo() : history_.redo();
        tell(result.message);
        if (result.outcome == StepResult::Outcome::nothing)
            return;
        refresh_table();
        show_entry(result.focus);
    });
}

void App::show_entry(std::optional<std::int64_t> id) {
    const std::optional<int> row = id ? model_->row_of(*id) : std::nullopt;
    if (!row)
        return;
    const QModelIndex index = model_->index(*row, EntryModel::datum_column);
    scroll->setCurrentIndex(index);
    scroll->scrollTo(index);
}

void App::delete_(std::int64_t idx) {
    handle("Löschen", [&] {
        // The entry as the list shows it, for the question.
        const std::optional<int> row = model_->row_of(idx);
        QString what;
        if (row) {
            const Werte shown = Werte::of(model_->row(*row));
            what = entry_text(shown.datum, shown.taetigkeit, shown.stunden);
        }
        if (!env_.dialogs->ask_yes_no(this, QStringLiteral("Löschen"),
                                      QStringLiteral("Eintrag entfernen?"), what)) {
            tell(QStringLiteral("Nicht gelöscht: %1").arg(what));
            return;
        }
        const EntryModel::Before listed = model_->before_change(idx);
        const StepResult result = history_.remove(idx);
        if (result.outcome == StepResult::Outcome::failed) {
            tell(QStringLiteral("Nicht gelöscht: %1").arg(result.message));
            throw std::runtime_error(result.message.toStdString());
        }
        entry_changed(listed);
        tell(result.message);
    });
}

} // namespace app
