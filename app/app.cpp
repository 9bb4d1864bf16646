#include "app/app.h"

#include "app/accessible.h"
#include "app/dark_mode.h"
#include "app/date_input.h"
#include "app/day_picker.h"
#include "app/elided_label.h"
#include "app/entry_model.h"
#include "app/entry_text.h"
#include "app/entry_view.h"
#include "app/flat_button.h"
#include "app/message.h"
#include "app/period.h"
#include "app/row_delegate.h"
#include "app/status_line.h"
#include "statement/export.h"
#include "statement/statement.h"
#include "core/datum.h"
#include "core/exact_sum.h"
#include "core/zahlen.h"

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
#include <QLocale>
#include <algorithm>
#include <bit>
#include <exception>
#include <iostream>
#include <limits>
#include <memory>
#include <stdexcept>

namespace app {
namespace {

const QColor save_colour(0x2e, 0xcc, 0x71);
const QColor update_colour(0xff, 0xa5, 0x00); // orange
const QColor dark_text(0x1d, 0x1d, 0x1d);

std::string utf8(const QString& text) {
    return text.toStdString();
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
    // One connection for the window's reads and writes: SQLite then tells
    // the list exactly when another program changed the file.
    env_.store.keep_connection();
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
    // Made and filled before the first start's questions: their event loops
    // let a screen reader's bridge come up, and a field filled after that is
    // reported as changed, which the screen reader, catching up as the
    // window shows with this field focused, reads as if typed. It joins the
    // form when the form is built.
    auto date = std::make_unique<QLineEdit>(env_.clock->today().toString(Qt::ISODate));
    date->setMaxLength(std::numeric_limits<int>::max());
    if (env_.store.get_setting("name", "").empty())
        ask_profile();
    ent_date = date.release();
    build_layout(logo.picture);
    build_menus();
    bind_keys();
    refresh_table();
}

App::~App() {
    // The widgets outlive this object's own members: QWidget's destructor
    // removes them, and a field that loses the focus on the way emits
    // editingFinished. No handler of this window may run by then.
    for (QObject* child : findChildren<QObject*>())
        disconnect(child, nullptr, this, nullptr);
    disconnect(&history_, nullptr, this, nullptr);
    disconnect(model_, nullptr, this, nullptr);
}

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
        switch (ask_profile()) {
        case ProfileAnswer::stored:
            tell(Message(QStringLiteral("Profil gespeichert: %1 · %2"))
                     .arg(Message::verbatim(lbl_user->text()), Message::verbatim(lbl_verein->text())));
            break;
        case ProfileAnswer::cancelled:
            tell(Message(QStringLiteral("Profil nicht geändert")));
            break;
        case ProfileAnswer::empty:
            tell(Message(QStringLiteral(
                "Profil nicht geändert: Name und Verein müssen beide ausgefüllt sein")));
            break;
        case ProfileAnswer::quit:
            close();
            break;
        }
    });
}

App::ProfileAnswer App::ask_profile() {
    const QString title = QStringLiteral("Einstellungen");
    const std::optional<QString> name =
        env_.dialogs->ask_text(this, title, QStringLiteral("Dein Name:"));
    // Ctrl+Q in the dialog closes it and quits: no second question.
    if (env_.dialogs->quit_asked()) {
        quit_asked_ = true;
        return ProfileAnswer::quit;
    }
    const std::optional<QString> verein =
        env_.dialogs->ask_text(this, title, QStringLiteral("Dein Verein:"));
    if (env_.dialogs->quit_asked()) {
        quit_asked_ = true;
        return ProfileAnswer::quit;
    }
    if (!name || !verein)
        return ProfileAnswer::cancelled;
    if (name->isEmpty() || verein->isEmpty())
        return ProfileAnswer::empty;
    env_.store.save_profile(utf8(*name), utf8(*verein));
    if (lbl_user && lbl_verein) {
        lbl_user->setText(*name);
        lbl_verein->setText(*verein);
        name_sidebar();
    }
    return ProfileAnswer::stored;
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

Period App::period() const {
    return period_box_->currentData().value<Period>();
}

void App::refresh_table() {
    // A failed read of the months still rebuilds (or empties) the list first.
    std::exception_ptr months_failure;
    try {
        update_month_items_if_changed();
    } catch (...) {
        months_failure = std::current_exception();
    }
    const QDate today = env_.clock->today();
    describe_export(today);
    const std::optional<core::MonthSpan> span = list_filter(period(), today);
    model_->set_today(today);
    if (period().kind() == Period::Kind::invalid_dates) {
        model_->show_invalid_dates(env_.store);
        listed_period_ = QString::fromUtf8(ohne_gueltiges_datum);
        scroll->set_empty_text(QStringLiteral("Keine Einträge ohne gültiges Datum"));
    } else {
        model_->show(env_.store, span); // the total comes with its signal
        listed_period_ = span ? span_name(*span) : QStringLiteral("Alle Einträge");
        scroll->set_empty_text(span ? QStringLiteral("Keine Einträge im %1").arg(listed_period_)
                                    : QStringLiteral("Keine Einträge"));
    }
    if (months_failure)
        std::rethrow_exception(months_failure);
}

void App::entry_changed(const EntryModel::Before& before, const core::StoredChange& change) {
    try {
        update_month_items(change); // may choose another period when the chosen month emptied
    } catch (const std::exception&) {
        return refresh_table(); // the list as the database has it, or the failure to the caller
    }
    if (list_filter(period(), env_.clock->today()) != model_->span() ||
        (period().kind() == Period::Kind::invalid_dates) != model_->invalid_dates())
        return refresh_table(); // a new month began, or the period changed with the items
    try {
        model_->entry_changed(before);
    } catch (const std::exception&) {
        refresh_table(); // the list as the database has it, or the failure to the caller
    }
}

void App::set_edit_id(std::optional<std::int64_t> id) {
    edit_id = id;
    const bool editing = id.has_value();
    btn_save->setText(editing ? QStringLiteral("Update") : QStringLiteral("Speichern"));
    btn_save->set_colours(editing ? update_colour : save_colour, dark_text);
    name_history_actions();
}

void App::period_changed() {
    filter_var = period_box_->currentText();
    handle("Liste", [this] {
        refresh_table();
        tell_period();
    });
}

void App::tell(const Message& message) {
    if (lbl_status)
        lbl_status->say(message);
}

Message App::total() const {
    return total_message(model_->total());
}

void App::tell_period() {
    Message said = model_->rowCount() == 0
                       ? Message(scroll->empty_text())
                       : Message(QStringLiteral("%1 · %2"))
                             .arg(Message::verbatim(listed_period_), total());
    // A total that leaves out entries without a valid date says so: a
    // month's or a year's, never the whole list's, which holds them all.
    if (!model_->whole_list() && !model_->invalid_dates()) {
        const std::size_t all = env_.store.count_invalid_dates();
        const std::size_t listed = model_->marked_rows();
        if (all > listed) {
            const std::size_t outside = all - listed;
            // For the ear only how many the total leaves out: the whole
            // clause would take the message past what one listens to.
            const QString count = QString::number(outside);
            said = Message(QStringLiteral("%1 · %2"))
                       .arg(said, Message(entries_text(std::int64_t(outside)) +
                                              QStringLiteral(" ohne gültiges Datum nicht enthalten"),
                                          QStringLiteral("%1 nicht gezählt").arg(count)));
        }
    }
    tell(said);
}

namespace {

// A text in the form that cannot be saved: why, and the field that holds it.
class Refused : public std::invalid_argument {
public:
    Refused(QLineEdit* field, Message why)
        : std::invalid_argument(why.shown().toStdString()), field_(field), why_(std::move(why)) {}
    QLineEdit* field() const { return field_; }
    const Message& message() const { return why_; }

private:
    QLineEdit* field_;
    Message why_;
};

// Hours as a German reads them: "24,5", "1000".
QString german_hours(double stunden) {
    QLocale german(QLocale::German, QLocale::Germany);
    german.setNumberOptions(QLocale::OmitGroupSeparator);
    return german.toString(stunden, 'g', QLocale::FloatingPointShortest);
}

} // namespace

bool App::hours_confirmed(double stunden) {
    // More than a day's hours are asked about once; hours loaded unchanged
    // into the form were asked about when they were saved.
    if (!(stunden > 24.0) ||
        (edit_id && std::bit_cast<std::uint64_t>(stunden) ==
                        std::bit_cast<std::uint64_t>(core::counted_hours(loaded_.stunden).value)))
        return true;
    return env_.dialogs->ask_yes_no(
        this, QStringLiteral("Speichern"),
        QStringLiteral("%1 Stunden an einem Tag speichern?").arg(german_hours(stunden)), {});
}

void App::save() {
    Message failure;
    QLineEdit* at_fault = nullptr;
    std::optional<double> declined; // hours whose question was answered no
    const bool saved = handle("Speichern", [&] {
        try {
            const DateInput datum = read_date(ent_date->text());
            if (datum.iso.isEmpty())
                throw Refused(ent_date, Message(datum.reason, datum.spoken_reason));
            const QString taetigkeit = ent_task->text();
            const std::optional<double> stunden = core::parse_hours(utf8(ent_hours->text()));
            if (!stunden)
                throw Refused(ent_hours,
                              ent_hours->text().trimmed().isEmpty()
                                  ? Message(QStringLiteral("Keine Stunden eingegeben"))
                                  : Message(QStringLiteral("Stunden %1 sind keine Zahl"))
                                        .arg(Message::verbatim(quoted(ent_hours->text()))));
            if (!hours_confirmed(*stunden)) {
                declined = stunden;
                return;
            }

            const Werte values{utf8(datum.iso), utf8(taetigkeit), *stunden};
            const bool updated = edit_id.has_value();
            // The entry's row as listed before the change, for the total.
            EntryModel::Before before =
                updated ? model_->before_change(*edit_id) : EntryModel::Before{};
            const StepResult result =
                updated ? history_.update(loaded_, values) : history_.save(values);
            // Changed or removed elsewhere since it was loaded: nothing is
            // written, and what was typed stays in the form.
            if (result.outcome == StepResult::Outcome::changed && result.change.before) {
                follow_outside_changes();
                tell(Message(QStringLiteral("Eintrag wurde inzwischen geändert: jetzt %1 — neu laden? F5"))
                         .arg(entry_words(*result.change.before, model_->today()).line()));
                return;
            }
            if (result.outcome == StepResult::Outcome::gone) {
                follow_outside_changes();
                set_edit_id(std::nullopt); // the next save stores the form as a new entry
                tell(Message(QStringLiteral("Eintrag wurde inzwischen gelöscht — Eingabetaste speichert "
                                             "ihn als neuen Eintrag")));
                return;
            }
            if (!result.applied())
                throw std::runtime_error(result.message.shown().toStdString());
            before.id = result.focus.value_or(0);

            set_edit_id(std::nullopt);
            // setText rather than clear(): the fields keep no typing to undo,
            // so that Ctrl+Z next takes back this save. The form is ready for
            // the next new entry: after a new one with its day as stored, for
            // the next of the same day; after an update with the day it held
            // before the entry was loaded.
            ent_date->setText(updated ? date_before_edit_ : datum.iso);
            ent_task->setText(QString());
            ent_hours->setText(QString());
            field_took_typing_ = false;
            ent_task->setFocus(Qt::OtherFocusReason);
            entry_changed(before, result.change);

            // The whole list holds every entry, fetched or still to come.
            const bool listed = model_->row_of(before.id) || model_->whole_list();
            const EntryWords what = entry_words(values.datum, values.taetigkeit, values.stunden,
                                                model_->today());
            const Message done(updated ? QStringLiteral("Geändert") : QStringLiteral("Gespeichert"));
            // Heard with the entry's day only when the list does not show it.
            if (listed)
                tell(Message(QStringLiteral("%1: %2 — %3")).arg(done, what.brief(), total()));
            else
                tell(Message(QStringLiteral("%1: %2 — nicht in der Liste „%3“"),
                             QStringLiteral("%1: %2, nicht in der Liste"))
                         .arg(done, what.line(), Message::verbatim(filter_var)));
        } catch (const Refused& refused) {
            failure = refused.message();
            at_fault = refused.field();
            throw;
        } catch (const std::exception& error) {
            failure = failure_reason(error);
            throw;
        }
    });
    if (declined) {
        tell(Message(QStringLiteral("Nicht gespeichert: %1 Stunden nicht bestätigt"))
                 .arg(Message::verbatim(german_hours(*declined))));
        ent_hours->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (saved)
        return;
    // Every failure, wherever it happened, gets the same box with the reason
    // under it; the status line says it too.
    tell(Message(QStringLiteral("Nicht gespeichert: %1")).arg(failure));
    handle("Speichern", [&] {
        env_.dialogs->show_error(this, QStringLiteral("Fehler"), QStringLiteral("Daten prüfen!"),
                                 failure);
    });
    if (at_fault) {
        // Marked until its text changes.
        at_fault->setProperty(warning_property, true);
        at_fault->update();
        at_fault->setFocus(Qt::OtherFocusReason);
    }
}

namespace {

// A stored value as a field shows it: a text as it stands (a BLOB's bytes
// read as text), a number as the shortest text that reads back the same,
// NULL as nothing.
QString field_text(const core::Value& value) {
    std::string number;
    const std::string_view text = core::value_text(value, number);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Hours as the field shows them: a number as the shortest text that reads
// back the same (2 hours as "2.0"), anything else as field_text().
QString hours_field_text(const core::Value& value) {
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return QString::fromStdString(core::shortest_text(static_cast<double>(*integer)));
    return field_text(value);
}

} // namespace

void App::edit(const core::Arbeitseinsatz& row) {
    handle("Bearbeiten", [&] {
        // The list may show the entry older than the file holds it.
        follow_outside_changes();
        const std::optional<core::StoredEntry> stored = env_.store.stored_entry(row.id);
        if (!stored) {
            const Werte listed = Werte::of(row);
            tell(Message(QStringLiteral("Eintrag wurde inzwischen gelöscht: %1"))
                     .arg(entry_words(listed.datum, listed.taetigkeit, listed.stunden,
                                      model_->today())
                              .line()));
            return;
        }
        if (!edit_id)
            date_before_edit_ = ent_date->text();
        load_into_form(*stored, QStringLiteral("Bearbeiten"));
    });
}

void App::load_into_form(const core::StoredEntry& entry, const QString& what) {
    ent_date->setText(field_text(entry.datum));
    ent_task->setText(field_text(entry.taetigkeit));
    ent_hours->setText(hours_field_text(entry.stunden));
    loaded_ = entry;
    set_edit_id(entry.id);
    field_took_typing_ = false;
    ent_task->setFocus(Qt::OtherFocusReason);
    const EntryWords words = entry_words(entry, model_->today());
    tell(Message(QStringLiteral("%1: %2 — Eingabetaste speichert, Escape bricht ab"),
                 QStringLiteral("%1: %3. Eingabetaste speichert, Escape bricht ab"))
             .arg(Message(what), words.line(), words.activity));
}

void App::open_calendar() {
    pick_day(ent_date, env_.clock->today(),
             [this](const QString& day) { announcer_->announce(day); });
}

void App::cancel_edit() {
    if (!edit_id)
        return;
    set_edit_id(std::nullopt);
    ent_date->setText(date_before_edit_);
    ent_task->setText(QString());
    ent_hours->setText(QString());
    const EntryWords what = entry_words(loaded_, model_->today());
    tell(Message(QStringLiteral("Bearbeiten abgebrochen: %1 bleibt unverändert"),
                 QStringLiteral("Bearbeiten abgebrochen, %2 bleibt unverändert"))
             .arg(what.line(), what.activity));
}

void App::reload() {
    handle("Neu laden", [&] {
        if (!edit_id) {
            refresh_table();
            tell_period();
            return;
        }
        follow_outside_changes();
        const std::optional<core::StoredEntry> stored = env_.store.stored_entry(*edit_id);
        if (!stored) {
            set_edit_id(std::nullopt); // the next save stores the form as a new entry
            tell(Message(QStringLiteral("Eintrag wurde inzwischen gelöscht — Eingabetaste speichert "
                                         "ihn als neuen Eintrag")));
            return;
        }
        load_into_form(*stored, QStringLiteral("Neu geladen"));
    });
}

void App::follow_outside_changes() {
    // The model says what it read again through its reread signal.
    handle("Liste", [this] { model_->follow_outside_changes(); });
}

void App::list_reread() {
    handle("Liste", [this] { update_month_items(); });
    tell(Message(QStringLiteral("Datei wurde anderswo geändert: Liste neu gelesen — %1"))
             .arg(total()));
}

void App::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Back from another program, which may have changed the file. Queued:
    // the list is not reset inside the activation's handling.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        QMetaObject::invokeMethod(this, &App::follow_outside_changes, Qt::QueuedConnection);
}

Message App::where_in_list(const EntryModel::Before& before, std::int64_t id) const {
    // The whole list holds every entry, fetched or still to come.
    if (!model_->span() || before.stunden || model_->row_of(id))
        return {};
    return Message(QStringLiteral(" — nicht in der Liste „%1“")).arg(Message::verbatim(filter_var));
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
        if (result.outcome == StepResult::Outcome::nothing) {
            tell(result.message);
            return;
        }
        // The list still shows the entry as it was before the step.
        const std::int64_t id = result.change.id;
        const std::optional<EntryModel::Before> before =
            result.applied() && id != 0 ? model_->listed_before(id) : std::nullopt;
        if (before)
            entry_changed(*before, result.change);
        else
            refresh_table();
        show_entry(result.focus);
        // With the list's new total once it is up to date, and whether the
        // entry is in the list at all.
        Message said = result.message;
        if (result.applied())
            said = Message(QStringLiteral("%1%2")).arg(
                said, where_in_list(before.value_or(EntryModel::Before{id, std::nullopt}), id));
        if (!result.keys.isEmpty())
            said = Message(QStringLiteral("%1 — %2"), QStringLiteral("%1")).arg(said, result.keys);
        if (result.applied())
            said = Message(QStringLiteral("%1 — %2")).arg(said, total());
        tell(said);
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
        EntryWords what;
        if (row) {
            const Werte shown = Werte::of(model_->row(*row));
            what = entry_words(shown.datum, shown.taetigkeit, shown.stunden, model_->today());
        }
        if (!env_.dialogs->ask_yes_no(this, QStringLiteral("Löschen"),
                                      QStringLiteral("Eintrag entfernen?"), what.line())) {
            tell(Message(QStringLiteral("Nicht gelöscht: %1"), QStringLiteral("Nicht gelöscht: %2"))
                     .arg(what.line(), what.activity));
            return;
        }
        const EntryModel::Before listed = model_->before_change(idx);
        const StepResult result = history_.remove(idx);
        if (result.outcome == StepResult::Outcome::failed) {
            tell(Message(QStringLiteral("Nicht gelöscht: %1")).arg(result.message));
            throw std::runtime_error(result.message.shown().toStdString());
        }
        entry_changed(listed, result.change);
        if (!result.applied()) { // gone meanwhile
            tell(result.message);
            return;
        }
        const EntryWords gone = entry_words(*result.change.before, model_->today());
        tell(Message(QStringLiteral("Gelöscht: %1 — %2 — Strg+Z holt den Eintrag zurück"),
                     QStringLiteral("Gelöscht: %3, %2. Strg+Z holt ihn zurück"))
                 .arg(gone.line(), total(), gone.activity));
    });
}

} // namespace app
