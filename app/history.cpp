#include "app/history.h"

#include "app/entry_text.h"

#include <QUndoCommand>
#include <functional>
#include <iostream>
#include <utility>

namespace app {

using Outcome = StepResult::Outcome;

Werte Werte::of(const core::Arbeitseinsatz& entry) {
    // A date the database holds as a number goes back as its decimal text,
    // which the database reads as the same number again.
    return {core::datum_text(entry.datum), entry.taetigkeit, entry.stunden};
}

namespace {

core::StoredChange reversed(const core::StoredChange& change) {
    return {change.id, change.after, change.before};
}

// The step under its name in the menu and the status line: "Änderung an
// 14.12.2026 · Platzpflege · 2.50 h", the entry as the change left it, or as
// it stood before when the change removed it; spoken by its activity alone.
Message step_text(const core::StoredChange& change) {
    if (!change.before)
        return Message(QStringLiteral("neuer Eintrag %1")).arg(entry_words(*change.after).brief());
    if (change.after)
        return Message(QStringLiteral("Änderung an %1"), QStringLiteral("Änderung an %2"))
            .arg(entry_words(*change.after).line(), entry_words(*change.after).activity);
    return Message(QStringLiteral("Löschen von %1"), QStringLiteral("Löschen von %2"))
        .arg(entry_words(*change.before).line(), entry_words(*change.before).activity);
}

// What a change the user just made did.
Message message_made(const core::StoredChange& change) {
    if (!change.before)
        return Message(QStringLiteral("Gespeichert: %1")).arg(entry_words(*change.after).brief());
    if (change.after)
        return Message(QStringLiteral("Geändert: %1")).arg(entry_words(*change.after).brief());
    return Message(QStringLiteral("Gelöscht: %1 — Strg+Z holt den Eintrag zurück"),
                   QStringLiteral("Gelöscht: %2. Steuerung Z holt ihn zurück"))
        .arg(entry_words(*change.before).line(), entry_words(*change.before).activity);
}

} // namespace

Message failure_reason(const std::exception& error) {
    if (const auto* failure = dynamic_cast<const store::Error*>(&error))
        return reason_message(QString::fromStdString(failure->reason()));
    return reason_message(QString::fromUtf8(error.what()));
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
    using Make = std::function<std::optional<core::StoredChange>(const store::Store&)>;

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
            const std::optional<core::StoredChange> change = make_(state_.store);
            if (!change) {
                state_.result = {Outcome::gone, Message(QStringLiteral("Eintrag wurde inzwischen gelöscht")),
                                 std::nullopt};
                return;
            }
            change_ = *change;
            make_ = nullptr;
            text_ = step_text(change_);
            setText(text_.shown());
            state_.result = {Outcome::applied, message_made(change_), focus_after(change_),
                             change_};
        } catch (const std::exception& error) {
            state_.result = {Outcome::failed, failure_reason(error), std::nullopt};
        }
    }

    // A later undo() or redo(): writes `change` if the entry holds exactly
    // what `change.before` says.
    void write(const core::StoredChange& change, bool back) {
        const QString action = back ? QStringLiteral("Rückgängig") : QStringLiteral("Wiederholen");
        const auto refused = [&](Outcome outcome, const char* why,
                                 std::optional<std::int64_t> focus) {
            state_.result = {outcome,
                             Message(QStringLiteral("%1 nicht möglich: Eintrag wurde inzwischen "
                                                    "%2 — %3"),
                                     QStringLiteral("%1 nicht möglich: %3 wurde inzwischen %2"))
                                 .arg(Message::verbatim(action),
                                      Message::verbatim(QString::fromUtf8(why)), text_),
                             focus};
        };
        try {
            switch (state_.store.apply_change(change)) {
            case store::Checked::written:
                state_.result = {
                    Outcome::applied,
                    back ? Message(QStringLiteral("Rückgängig gemacht: %1 — Strg+Umschalt+Z "
                                                  "wiederholt"),
                                   QStringLiteral("Rückgängig: %1"))
                               .arg(text_)
                         : Message(QStringLiteral("Wiederholt: %1 — Strg+Z macht es rückgängig"),
                                   QStringLiteral("Wiederholt: %1"))
                               .arg(text_),
                    focus_after(change), change};
                return;
            case store::Checked::changed:
                refused(Outcome::changed, "geändert", change.id);
                return;
            case store::Checked::gone:
                refused(Outcome::gone, "gelöscht", std::nullopt);
                return;
            }
        } catch (const std::exception& error) {
            std::cerr << "einsatzbuch: " << action.toStdString() << ": " << error.what() << '\n';
            state_.result = {
                Outcome::failed,
                Message(QStringLiteral("%1 fehlgeschlagen: %2 — nichts geändert, %3 versucht es "
                                       "erneut"))
                    .arg(Message::verbatim(action), failure_reason(error),
                         Message(back ? QStringLiteral("Strg+Z")
                                      : QStringLiteral("Strg+Umschalt+Z"))),
                std::nullopt};
        }
    }

    static std::optional<std::int64_t> focus_after(const core::StoredChange& change) {
        return change.after ? std::optional(change.id) : std::nullopt;
    }

public:
    const Message& message() const { return text_; }

private:
    State& state_;
    Make make_; // empty once the change is made
    core::StoredChange change_;
    Message text_; // the step's name, shown and spoken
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

Message History::next_step(bool back) const {
    const int index = back ? stack_.index() - 1 : stack_.index();
    if (index < 0 || index >= stack_.count())
        return {};
    return static_cast<const Step*>(stack_.command(index))->message();
}

StepResult History::take(bool back) {
    if (back ? !stack_.canUndo() : !stack_.canRedo())
        return {Outcome::nothing,
                Message(back ? QStringLiteral("Nichts rückgängig zu machen")
                             : QStringLiteral("Nichts zu wiederholen")),
                std::nullopt};
    back ? stack_.undo() : stack_.redo();
    if (!state_->result.applied()) {
        const MovingOnly putting_back(*state_);
        back ? stack_.redo() : stack_.undo();
    }
    return state_->result;
}

} // namespace app
