// The changes to the entries made in this window, for undo and redo. A step
// is made by the change itself (the save, the update or the delete) and
// holds its entry exactly as the database stored it before and after, storage
// classes and id included; every later undo() and redo() writes the entry
// back as the step says. A step writes only when the entry still holds
// exactly what this window left there (Store::apply_change, a
// compare-and-set). When a second window or another program changed or
// removed the entry meanwhile, the step is refused and dropped from the
// history with its reason, so that the next undo takes the step before it.
// When the write fails (a lock held past the busy timeout, a read-only
// file), nothing is written and the step stays, to be tried again.
//
// Nothing is lost by a change made after an undo: the steps taken back are
// not dropped but kept below it, each with its taking back recorded as a
// step of its own, so that undoing further first makes them again (as the
// undo of Emacs keeps every state reachable). Every step tells what it did
// in one line for the status line.
#pragma once

#include "app/message.h"
#include "store/store.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace app {

// An entry's three values as the form hands them to the store.
struct Werte {
    std::string datum;
    std::string taetigkeit;
    double stunden = 0.0;

    static Werte of(const core::Arbeitseinsatz& entry);
};

// What a change, an undo or a redo did.
struct StepResult {
    enum class Outcome {
        applied, // done
        nothing, // there was no step to take
        changed, // the entry holds something this window did not leave there
        gone,    // the entry is no longer there
        failed,  // the database refused (locked, read-only, ...)
    };
    Outcome outcome = Outcome::nothing;
    // One line in German for the status line, with its spoken form: what
    // was done, or why nothing was done.
    Message message;
    // Which key takes an applied undo or redo back, or tries a failed one
    // again ("Strg+Umschalt+Z wiederholt"); the window puts it after what
    // it says of the list.
    Message keys;
    // The entry to show in the list: the one saved, changed or brought back.
    std::optional<std::int64_t> focus;
    // What an applied step wrote: its entry (also one it removed) before and
    // after, as stored; id 0 for none. For a refused update, `before` is what
    // the entry holds now.
    core::StoredChange change{};

    bool applied() const { return outcome == Outcome::applied; }
};

class History : public QObject {
    Q_OBJECT
public:
    explicit History(const store::Store& store, QObject* parent = nullptr);

    // Make a change and record it as a step; a change that is not made
    // (outcome changed, gone or failed) records nothing. `focus` is the
    // saved or changed entry.
    StepResult save(const Werte& values);
    // Changes the entry that held exactly `loaded` when it was loaded into
    // the form; refused (changed, gone) when it holds anything else now.
    StepResult update(const core::StoredEntry& loaded, const Werte& values);
    StepResult remove(std::int64_t id);

    // Take back the last step, or make the last one taken back again.
    StepResult undo();
    StepResult redo();

    bool can_undo() const { return index_ > 0; }
    bool can_redo() const { return index_ < steps_.size(); }
    // The step undo (back) or redo would take, by name ("neuer Eintrag
    // 14.12.2026 · Platzpflege · 2.50 h") with its spoken form; empty when
    // there is none.
    Message next_step(bool back) const;
    // How many steps there are, and how many of them are done.
    int count() const { return static_cast<int>(steps_.size()); }
    int index() const { return static_cast<int>(index_); }
    // Forgets every step: after the entries were replaced as a whole, none
    // of them is taken back or made again.
    void clear();

signals:
    // The steps or the place in them changed.
    void changed();

private:
    struct Step {
        core::StoredChange change;
        Message text;
    };
    StepResult record(const core::StoredChange& change);
    StepResult take(bool back);

    const store::Store& store_;
    std::vector<Step> steps_;
    std::size_t index_ = 0; // the steps below it are done, the others taken back
};

// Why a database operation failed, in German ("die Datenbank ist gesperrt").
Message failure_reason(const std::exception& error);

} // namespace app
