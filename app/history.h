// The changes to the entries made in this window, for undo and redo. Each
// step is a QUndoCommand: its first redo() makes the change itself (the save,
// the update or the delete), and every later undo() and redo() writes the
// entry back exactly as it was, storage classes and id included. A step
// writes only when the entry still holds exactly what this window left
// there; when a second window changed or removed it meanwhile, or when the
// write fails (a lock held past the busy timeout, a read-only file), nothing
// is written and the history stays as it was, so the same step can be tried
// again. Every step tells what it did in one line for the status line.
#pragma once

#include "app/message.h"
#include "store/store.h"

#include <QString>
#include <QUndoStack>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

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
    // was done and which key takes it back, or why nothing was done.
    Message message;
    // The entry to show in the list: the one saved, changed or brought back.
    std::optional<std::int64_t> focus;
    // What an applied step wrote: its entry (also one it removed) before and
    // after, as stored; id 0 for none.
    core::StoredChange change{};

    bool applied() const { return outcome == Outcome::applied; }
};

class History {
public:
    explicit History(const store::Store& store);
    ~History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // Make a change and record it as a step; a change that is not made
    // (outcome gone or failed) leaves the history as it was. `focus` is the
    // saved or changed entry.
    StepResult save(const Werte& values);
    StepResult update(std::int64_t id, const Werte& values);
    StepResult remove(std::int64_t id);

    // Take back the last step, or make the last one taken back again.
    StepResult undo();
    StepResult redo();

    // Forgets every step: after the entries were replaced as a whole, none
    // of them is taken back or made again.
    void clear() { stack_.clear(); }

    const QUndoStack& stack() const { return stack_; }
    // The step undo (back) or redo would take, as the stack's undo and redo
    // texts name it, with its spoken form; empty when there is none.
    Message next_step(bool back) const;

    struct State; // shared with the steps
    class Step;

private:
    StepResult record(std::unique_ptr<Step> step);
    StepResult take(bool back);

    std::unique_ptr<State> state_;
    QUndoStack stack_;
};

// Why a database operation failed, in German ("die Datenbank ist gesperrt").
Message failure_reason(const std::exception& error);

} // namespace app
