#include "app/history.h"

#include "app/entry_text.h"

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

// An outcome with nothing written, only said.
StepResult said(Outcome outcome, const Message& message, const Message& keys = {}) {
    return {outcome, message, keys, std::nullopt, {}};
}

std::optional<std::int64_t> focus_after(const core::StoredChange& change) {
    return change.after ? std::optional(change.id) : std::nullopt;
}

} // namespace

Message failure_reason(const std::exception& error) {
    if (const auto* failure = dynamic_cast<const store::Error*>(&error))
        return reason_message(QString::fromStdString(failure->reason()));
    return reason_message(QString::fromUtf8(error.what()));
}

History::History(const store::Store& store, QObject* parent) : QObject(parent), store_(store) {}

void History::clear() {
    steps_.clear();
    index_ = 0;
    emit changed();
}

Message History::next_step(bool back) const {
    if (back ? !can_undo() : !can_redo())
        return {};
    return steps_[back ? index_ - 1 : index_].text;
}

StepResult History::save(const Werte& v) {
    try {
        return record(store_.add_entry(v.datum, v.taetigkeit, v.stunden));
    } catch (const std::exception& error) {
        return said(Outcome::failed, failure_reason(error));
    }
}

StepResult History::update(const core::StoredEntry& loaded, const Werte& v) {
    try {
        const store::CheckedChange result =
            store_.change_entry_if(loaded, v.datum, v.taetigkeit, v.stunden);
        switch (result.checked) {
        case store::Checked::written:
            return record(result.change);
        case store::Checked::changed:
            return {Outcome::changed,
                    Message(QStringLiteral("Eintrag wurde inzwischen geändert")),
                    {},
                    loaded.id,
                    result.change};
        case store::Checked::gone:
            break;
        }
        return said(Outcome::gone, Message(QStringLiteral("Eintrag wurde inzwischen gelöscht")));
    } catch (const std::exception& error) {
        return said(Outcome::failed, failure_reason(error));
    }
}

StepResult History::remove(std::int64_t id) {
    try {
        if (const std::optional<core::StoredChange> change = store_.remove_entry(id))
            return record(*change);
        return said(Outcome::gone, Message(QStringLiteral("Eintrag wurde inzwischen gelöscht")));
    } catch (const std::exception& error) {
        return said(Outcome::failed, failure_reason(error));
    }
}

StepResult History::record(const core::StoredChange& change) {
    // The steps taken back stay reachable: each is kept, followed by its
    // taking back as a step of its own, the last taken back first. The
    // database holds what the steps below the new one add up to.
    const std::size_t done = index_;
    for (std::size_t step = steps_.size(); step-- > done;) {
        const core::StoredChange back = reversed(steps_[step].change);
        steps_.push_back({back, step_text(back)});
    }
    steps_.push_back({change, step_text(change)});
    index_ = steps_.size();
    emit changed();
    return {Outcome::applied, message_made(change), {}, focus_after(change), change};
}

StepResult History::undo() {
    return take(true);
}

StepResult History::redo() {
    return take(false);
}

StepResult History::take(bool back) {
    if (back ? !can_undo() : !can_redo())
        return said(Outcome::nothing, Message(back ? QStringLiteral("Nichts rückgängig zu machen")
                                                   : QStringLiteral("Nichts zu wiederholen")));
    const std::size_t at = back ? index_ - 1 : index_;
    const Step step = steps_[at];
    const core::StoredChange change = back ? reversed(step.change) : step.change;
    const QString action = back ? QStringLiteral("Rückgängig") : QStringLiteral("Wiederholen");
    try {
        const store::Checked checked = store_.apply_change(change);
        if (checked == store::Checked::written) {
            index_ = back ? at : at + 1;
            emit changed();
            return {Outcome::applied,
                    Message(back ? QStringLiteral("Rückgängig gemacht: %1")
                                 : QStringLiteral("Wiederholt: %1"),
                            back ? QStringLiteral("Rückgängig: %1") : QStringLiteral("Wiederholt: %1"))
                        .arg(step.text),
                    Message(back ? QStringLiteral("Strg+Umschalt+Z wiederholt")
                                 : QStringLiteral("Strg+Z macht es rückgängig")),
                    focus_after(change), change};
        }
        // Changed or removed elsewhere: this step can never be taken again,
        // and it must not stand in the way of the others.
        steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(at));
        if (back)
            index_ = at;
        emit changed();
        const bool changed_elsewhere = checked == store::Checked::changed;
        return {
            changed_elsewhere ? Outcome::changed : Outcome::gone,
            Message(QStringLiteral("%1 nicht möglich: Eintrag wurde inzwischen %2 — %3 — Schritt "
                                   "aus dem Verlauf genommen"),
                    QStringLiteral("%1 nicht möglich: %3 wurde inzwischen %2, Schritt aus dem "
                                   "Verlauf genommen"))
                .arg(Message::verbatim(action),
                     Message::verbatim(changed_elsewhere ? QStringLiteral("geändert")
                                                         : QStringLiteral("gelöscht")),
                     step.text),
            {},
            changed_elsewhere ? std::optional(change.id) : std::nullopt,
            {}};
    } catch (const std::exception& error) {
        std::cerr << "einsatzbuch: " << action.toStdString() << ": " << error.what() << '\n';
        return said(Outcome::failed,
                    Message(QStringLiteral("%1 fehlgeschlagen: %2 — nichts geändert"))
                        .arg(Message::verbatim(action), failure_reason(error)),
                    Message(back ? QStringLiteral("Strg+Z versucht es erneut")
                                 : QStringLiteral("Strg+Umschalt+Z versucht es erneut")));
    }
}

} // namespace app
