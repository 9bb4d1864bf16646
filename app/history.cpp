#include "app/history.h"

#include "store/datum.h"
#include "store/sqlite.h"
#include "store/zahlen.h"

#include <QAction>
#include <QTextBoundaryFinder>
#include <QUndoCommand>
#include <functional>
#include <iostream>
#include <sqlite3.h>
#include <utility>

namespace app {

using Outcome = StepResult::Outcome;

namespace {

// A text of the status line or the menu shows this many characters of a
// stored text at most: a 10 MB activity costs no more than a short one.
constexpr int shown_characters = 40;

// At most `shown_characters` characters of `bytes` as one line, cut between
// two characters as the reader sees them, with "…" where it was cut.
QString shown(std::string_view bytes) {
    // A character takes at most four bytes in UTF-8; decode no more than needed.
    const std::size_t prefix = std::min<std::size_t>(bytes.size(), 4 * (shown_characters + 1));
    QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(prefix));
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    if (prefix == bytes.size() && text.size() <= shown_characters)
        return text;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(shown_characters);
    if (!graphemes.isAtBoundary())
        graphemes.toPreviousBoundary();
    return text.left(graphemes.position()) + QStringLiteral("…");
}

QString datum_shown(const store::Value& datum) {
    if (const auto* text = std::get_if<std::string>(&datum)) {
        if (const auto day = store::plain_day(*text))
            return QStringLiteral("%1.%2.%3")
                .arg(static_cast<unsigned>(day->day()), 2, 10, QLatin1Char('0'))
                .arg(static_cast<unsigned>(day->month()), 2, 10, QLatin1Char('0'))
                .arg(static_cast<int>(day->year()), 4, 10, QLatin1Char('0'));
        return text->empty() ? QStringLiteral("ohne Datum") : shown(*text);
    }
    if (const auto* integer = std::get_if<std::int64_t>(&datum))
        return QString::number(*integer);
    if (const auto* real = std::get_if<double>(&datum))
        return QString::fromStdString(store::shortest_text(*real));
    if (const auto* blob = std::get_if<store::Blob>(&datum))
        return shown(blob->bytes);
    return QStringLiteral("ohne Datum");
}

QString taetigkeit_shown(const store::Value& taetigkeit) {
    std::string_view bytes;
    if (const auto* text = std::get_if<std::string>(&taetigkeit))
        bytes = *text;
    else if (const auto* blob = std::get_if<store::Blob>(&taetigkeit))
        bytes = blob->bytes;
    else if (const auto* integer = std::get_if<std::int64_t>(&taetigkeit))
        return QString::number(*integer);
    else if (const auto* real = std::get_if<double>(&taetigkeit))
        return QString::fromStdString(store::shortest_text(*real));
    return bytes.empty() ? QStringLiteral("ohne Tätigkeit") : shown(bytes);
}

QString stunden_shown(const store::Value& stunden) {
    if (const auto* real = std::get_if<double>(&stunden))
        return QString::fromStdString(store::two_decimals(*real)) + QStringLiteral(" h");
    if (const auto* integer = std::get_if<std::int64_t>(&stunden))
        return QString::fromStdString(store::two_decimals(static_cast<double>(*integer))) +
               QStringLiteral(" h");
    if (const auto* text = std::get_if<std::string>(&stunden))
        return shown(*text) + QStringLiteral(" h");
    if (const auto* blob = std::get_if<store::Blob>(&stunden))
        return shown(blob->bytes) + QStringLiteral(" h");
    return QStringLiteral("ohne Stunden");
}

enum class Kind { saved, updated, deleted };

Kind kind_of(const store::StoredChange& change) {
    if (!change.before)
        return Kind::saved;
    return change.after ? Kind::updated : Kind::deleted;
}

store::StoredChange reversed(const store::StoredChange& change) {
    return {change.id, change.after, change.before};
}

// The entry a message is about: as it stands after the change, or as it
// stood before when the change removed it.
const store::StoredEntry& subject(const store::StoredChange& change) {
    return change.after ? *change.after : *change.before;
}

QString message_made(const store::StoredChange& change) {
    const QString entry = describe(subject(change));
    switch (kind_of(change)) {
    case Kind::saved:
        return QStringLiteral("Gespeichert: %1 — Strg+Z nimmt es zurück").arg(entry);
    case Kind::updated:
        return QStringLiteral("Geändert: %1 — Strg+Z nimmt es zurück").arg(entry);
    case Kind::deleted:
        break;
    }
    return QStringLiteral("Gelöscht: %1 — Strg+Z holt es zurück").arg(entry);
}

QString message_undone(const store::StoredChange& change) {
    switch (kind_of(change)) {
    case Kind::saved:
        return QStringLiteral("Rückgängig: %1 entfernt — Strg+Umschalt+Z speichert es wieder")
            .arg(describe(*change.after));
    case Kind::updated:
        return QStringLiteral("Rückgängig: Änderung zurückgenommen, wieder %1 — "
                              "Strg+Umschalt+Z ändert es erneut")
            .arg(describe(*change.before));
    case Kind::deleted:
        break;
    }
    return QStringLiteral("Rückgängig: %1 wiederhergestellt — Strg+Umschalt+Z löscht es wieder")
        .arg(describe(*change.before));
}

QString message_redone(const store::StoredChange& change) {
    switch (kind_of(change)) {
    case Kind::saved:
        return QStringLiteral("Wiederholt: %1 wieder gespeichert — Strg+Z entfernt es")
            .arg(describe(*change.after));
    case Kind::updated:
        return QStringLiteral("Wiederholt: geändert zu %1 — Strg+Z nimmt es zurück")
            .arg(describe(*change.after));
    case Kind::deleted:
        break;
    }
    return QStringLiteral("Wiederholt: %1 wieder gelöscht — Strg+Z holt es zurück")
        .arg(describe(*change.before));
}

// The step's text, shown by the menu after "Rückgängig:" or "Wiederholen:".
QString step_text(const store::StoredChange& change) {
    const QString entry = describe(subject(change));
    switch (kind_of(change)) {
    case Kind::saved:
        return QStringLiteral("Speichern %1").arg(entry);
    case Kind::updated:
        return QStringLiteral("Ändern %1").arg(entry);
    case Kind::deleted:
        break;
    }
    return QStringLiteral("Löschen %1").arg(entry);
}

// A menu text shows "&" as the mark of its access key unless it is doubled.
QString menu_text(const QString& prefix, const QString& step) {
    if (step.isEmpty())
        return prefix;
    return prefix + QStringLiteral(": ") + QString(step).replace(QLatin1Char('&'), "&&");
}

} // namespace

QString describe(const store::StoredEntry& entry) {
    return datum_shown(entry.datum) + QStringLiteral(" · ") + taetigkeit_shown(entry.taetigkeit) +
           QStringLiteral(" · ") + stunden_shown(entry.stunden);
}

QString failure_reason(const std::exception& error) {
    if (const auto* failure = dynamic_cast<const store::StoreError*>(&error)) {
        switch (failure->code() & 0xff) { // the primary code of an extended one
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return QStringLiteral("die Datenbank ist von einem anderen Programm gesperrt");
        case SQLITE_READONLY:
            return QStringLiteral("die Datenbank ist schreibgeschützt");
        case SQLITE_CANTOPEN:
            return QStringLiteral("die Datenbank lässt sich nicht öffnen");
        case SQLITE_FULL:
            return QStringLiteral("der Datenträger ist voll");
        case SQLITE_IOERR:
            return QStringLiteral("die Datenbank lässt sich nicht lesen oder schreiben");
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return QStringLiteral("die Datenbank ist beschädigt");
        default:
            break;
        }
    }
    return QString::fromUtf8(error.what());
}

struct History::State {
    explicit State(const store::Store& s) : store(s) {}

    const store::Store& store;
    // What the step that ran last did.
    StepResult result;
    // Set while the stack only moves its index: the steps do no work then.
    bool moving_only = false;
};

namespace {

struct MovingOnly {
    explicit MovingOnly(History::State& state) : state(state) { state.moving_only = true; }
    ~MovingOnly() { state.moving_only = false; }
    MovingOnly(const MovingOnly&) = delete;
    MovingOnly& operator=(const MovingOnly&) = delete;
    History::State& state;
};

} // namespace

class History::Step : public QUndoCommand {
public:
    // `make` makes the change as the user asked for it and returns the entry
    // before and after as stored, or nullopt when the entry is not there.
    using Make = std::function<std::optional<store::StoredChange>(const store::Store&)>;

    Step(State& state, Make make) : state_(state), make_(std::move(make)) {}

    void redo() override {
        if (state_.moving_only)
            return;
        if (make_)
            make();
        else
            write(change_, false);
    }
    void undo() override {
        if (state_.moving_only)
            return;
        write(reversed(change_), true);
    }

private:
    // The first redo(): the change itself. From then on the step holds the
    // entry as the database stored it before and after.
    void make() {
        try {
            const std::optional<store::StoredChange> change = make_(state_.store);
            if (!change) {
                state_.result = {Outcome::gone, QStringLiteral("Eintrag wurde inzwischen gelöscht"),
                                 std::nullopt};
                return;
            }
            change_ = *change;
            make_ = nullptr;
            setText(step_text(change_));
            state_.result = {Outcome::applied, message_made(change_), focus_after(change_)};
        } catch (const std::exception& error) {
            state_.result = {Outcome::failed, failure_reason(error), std::nullopt};
        }
    }

    // A later undo() or redo(): writes `change` if the entry holds exactly
    // what `change.before` says.
    void write(const store::StoredChange& change, bool back) {
        const QString action = back ? QStringLiteral("Rückgängig") : QStringLiteral("Wiederholen");
        const QString expected = describe(change.before ? *change.before : *change.after);
        try {
            switch (state_.store.apply_change(change)) {
            case store::Checked::written:
                state_.result = {Outcome::applied,
                                 back ? message_undone(change_) : message_redone(change_),
                                 focus_after(change)};
                return;
            case store::Checked::changed:
                state_.result = {Outcome::changed,
                                 QStringLiteral("%1 nicht möglich: Eintrag wurde inzwischen "
                                                "geändert — %2")
                                     .arg(action, expected),
                                 change.id};
                return;
            case store::Checked::gone:
                state_.result = {Outcome::gone,
                                 QStringLiteral("%1 nicht möglich: Eintrag wurde inzwischen "
                                                "gelöscht — %2")
                                     .arg(action, expected),
                                 std::nullopt};
                return;
            }
        } catch (const std::exception& error) {
            std::cerr << "einsatzbuch: " << action.toStdString() << ": " << error.what() << '\n';
            state_.result = {
                Outcome::failed,
                QStringLiteral("%1 fehlgeschlagen: %2 — nichts geändert, %3 "
                               "versucht es erneut")
                    .arg(action, failure_reason(error),
                         back ? QStringLiteral("Strg+Z") : QStringLiteral("Strg+Umschalt+Z")),
                std::nullopt};
        }
    }

    static std::optional<std::int64_t> focus_after(const store::StoredChange& change) {
        return change.after ? std::optional(change.id) : std::nullopt;
    }

    State& state_;
    Make make_; // empty once the change is made
    store::StoredChange change_;
};

History::History(const store::Store& store) : state_(std::make_unique<State>(store)) {}

History::~History() {
    stack_.clear(); // the steps refer to the state
}

StepResult History::save(const Werte& v) {
    return record(std::make_unique<Step>(*state_, [v](const store::Store& store) {
        return std::optional(store.add_entry(v.datum, v.taetigkeit, v.stunden));
    }));
}

StepResult History::update(std::int64_t id, const Werte& v) {
    return record(std::make_unique<Step>(*state_, [id, v](const store::Store& store) {
        return store.change_entry(id, v.datum, v.taetigkeit, v.stunden);
    }));
}

StepResult History::remove(std::int64_t id) {
    return record(std::make_unique<Step>(
        *state_, [id](const store::Store& store) { return store.remove_entry(id); }));
}

// QUndoStack knows no step that fails. Its push() runs the step's redo() but
// drops the steps that could be redone before it looks whether the step
// succeeded, and its undo() and redo() move the index whatever the step did.
// So the first redo() runs here, and the stack only records a change that
// was made; and a step that was not applied gets the index put back, the
// steps only moving along (moving_only).
StepResult History::record(std::unique_ptr<Step> step) {
    step->redo();
    if (state_->result.applied()) {
        const MovingOnly recording(*state_);
        stack_.push(step.release());
    }
    return state_->result;
}

StepResult History::undo() {
    return take(true);
}

StepResult History::redo() {
    return take(false);
}

StepResult History::take(bool back) {
    if (back ? !stack_.canUndo() : !stack_.canRedo())
        return {Outcome::nothing,
                back ? QStringLiteral("Nichts rückgängig zu machen")
                     : QStringLiteral("Nichts zu wiederholen"),
                std::nullopt};
    back ? stack_.undo() : stack_.redo();
    if (!state_->result.applied()) {
        const MovingOnly putting_back(*state_);
        back ? stack_.redo() : stack_.undo();
    }
    return state_->result;
}

QAction* History::create_undo_action(QObject* parent) const {
    auto* action = new QAction(menu_text(QStringLiteral("Rückgängig"), stack_.undoText()), parent);
    action->setEnabled(stack_.canUndo());
    QObject::connect(&stack_, &QUndoStack::undoTextChanged, action, [action](const QString& step) {
        action->setText(menu_text(QStringLiteral("Rückgängig"), step));
    });
    QObject::connect(&stack_, &QUndoStack::canUndoChanged, action, &QAction::setEnabled);
    return action;
}

QAction* History::create_redo_action(QObject* parent) const {
    auto* action = new QAction(menu_text(QStringLiteral("Wiederholen"), stack_.redoText()), parent);
    action->setEnabled(stack_.canRedo());
    QObject::connect(&stack_, &QUndoStack::redoTextChanged, action, [action](const QString& step) {
        action->setText(menu_text(QStringLiteral("Wiederholen"), step));
    });
    QObject::connect(&stack_, &QUndoStack::canRedoChanged, action, &QAction::setEnabled);
    return action;
}

} // namespace app
