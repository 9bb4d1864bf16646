#include "app/history.h"

#include "app/entry_text.h"
#include "store/sqlite.h"

#include <iostream>
#include <sqlite3.h>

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
// it stood before when the change removed it.
QString step_text(const core::StoredChange& change) {
    if (!change.before)
        return QStringLiteral("neuer Eintrag %1").arg(entry_text(*change.after));
    if (change.after)
        return QStringLiteral("Änderung an %1").arg(entry_text(*change.after));
    return QStringLiteral("Löschen von %1").arg(entry_text(*change.before));
}

// What a change the user just made did.
QString message_made(const core::StoredChange& change) {
    if (!change.before)
        return QStringLiteral("Gespeichert: %1").arg(entry_text(*change.after));
    if (change.after)
        return QStringLiteral("Geändert: %1").arg(entry_text(*change.after));
    return QStringLiteral("Gelöscht: %1 — Strg+Z holt den Eintrag zurück")
        .arg(entry_text(*change.before));
}

// An outcome with nothing written, only said.
StepResult said(Outcome outcome, const QString& message, const QString& keys = {}) {
    return {outcome, message, keys, std::nullopt, {}};
}

std::optional<std::int64_t> focus_after(const core::StoredChange& change) {
    return change.after ? std::optional(change.id) : std::nullopt;
}

} // namespace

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

History::History(const store::Store& store, QObject* parent) : QObject(parent), store_(store) {}

void History::clear() {
    steps_.clear();
    index_ = 0;
    emit changed();
}

QString History::undo_text() const {
    return can_undo() ? steps_[index_ - 1].text : QString();
}

QString History::redo_text() const {
    return can_redo() ? steps_[index_].text : QString();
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
                    QStringLiteral("Eintrag wurde inzwischen geändert"),
                    {},
                    loaded.id,
                    result.change};
        case store::Checked::gone:
            break;
        }
        return said(Outcome::gone, QStringLiteral("Eintrag wurde inzwischen gelöscht"));
    } catch (const std::exception& error) {
        return said(Outcome::failed, failure_reason(error));
    }
}

StepResult History::remove(std::int64_t id) {
    try {
        if (const std::optional<core::StoredChange> change = store_.remove_entry(id))
            return record(*change);
        return said(Outcome::gone, QStringLiteral("Eintrag wurde inzwischen gelöscht"));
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
        return said(Outcome::nothing, back ? QStringLiteral("Nichts rückgängig zu machen")
                                           : QStringLiteral("Nichts zu wiederholen"));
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
                    back ? QStringLiteral("Rückgängig gemacht: %1").arg(step.text)
                         : QStringLiteral("Wiederholt: %1").arg(step.text),
                    back ? QStringLiteral("Strg+Umschalt+Z wiederholt")
                         : QStringLiteral("Strg+Z macht es rückgängig"),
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
            QStringLiteral("%1 nicht möglich: Eintrag wurde inzwischen %2 — %3 — Schritt "
                           "aus dem Verlauf genommen")
                .arg(action,
                     changed_elsewhere ? QStringLiteral("geändert") : QStringLiteral("gelöscht"),
                     step.text),
            {},
            changed_elsewhere ? std::optional(change.id) : std::nullopt,
            {}};
    } catch (const std::exception& error) {
        std::cerr << "einsatzbuch: " << action.toStdString() << ": " << error.what() << '\n';
        return said(Outcome::failed,
                    QStringLiteral("%1 fehlgeschlagen: %2 — nichts geändert")
                        .arg(action, failure_reason(error)),
                    back ? QStringLiteral("Strg+Z versucht es erneut")
                         : QStringLiteral("Strg+Umschalt+Z versucht es erneut"));
    }
}

} // namespace app
