#include "app/history.h"

#include "app/entry_text.h"

#include <QUndoCommand>
#include <climits>
#include <iostream>
#include <stdexcept>

namespace app {

Werte Werte::of(const store::Arbeitseinsatz& entry) {
    // A date the database holds as a number goes back as its decimal text,
    // which the database reads as the same number again.
    return {store::datum_text(entry.datum), entry.taetigkeit, entry.stunden};
}

// Steps name their entry by a handle rather than by its id: undoing a delete
// brings the entry back under a new id, and older steps must follow it there.
using Handle = std::shared_ptr<std::int64_t>;

struct History::State {
    explicit State(const store::Store& s) : store(s) {}

    const store::Store& store;
    std::map<std::int64_t, Handle> handles; // by the entry's current id
    int next_serial = 0;
    int undo_floor = -1;        // steps up to this serial can no longer be undone
    int redo_ceiling = INT_MAX; // steps from this serial on can no longer be redone
    int failed_serial = -1;

    Handle handle(std::int64_t id) {
        Handle& handle = handles[id];
        if (!handle)
            handle = std::make_shared<std::int64_t>(id);
        return handle;
    }
    void move(const Handle& handle, std::int64_t new_id) {
        handles.erase(*handle);
        *handle = new_id;
        handles[new_id] = handle;
    }
};

namespace {

class Step : public QUndoCommand {
public:
    Step(History::State& state, Handle entry)
        : state_(state), entry_(std::move(entry)), serial_(state.next_serial++) {}

    // The change was made before the step was recorded: the stack's first
    // call of redo() only records it.
    void redo() final {
        if (recorded_)
            run(
                serial_ >= state_.redo_ceiling, [this] { return apply(); }, "Wiederholen");
        recorded_ = true;
    }
    void undo() final {
        run(
            serial_ <= state_.undo_floor, [this] { return revert(); }, "Rückgängig");
    }

protected:
    // Both return false when the entry is no longer there.
    virtual bool apply() = 0;
    virtual bool revert() = 0;

    const store::Store& store() const { return state_.store; }
    std::int64_t entry_id() const { return *entry_; }
    std::int64_t insert(const Werte& v) {
        const std::int64_t id = store().insert_entry(v.datum, v.taetigkeit, v.stunden);
        state_.move(entry_, id);
        return id;
    }

private:
    template <typename Work> void run(bool unreachable, Work work, const char* action) {
        if (unreachable) {
            setObsolete(true);
            return;
        }
        try {
            if (work())
                return;
            std::cerr << "einsatzbuch: " << action << ": den Eintrag gibt es nicht mehr\n";
        } catch (const std::exception& error) {
            std::cerr << "einsatzbuch: " << action << ": " << error.what() << '\n';
        }
        setObsolete(true);
        state_.failed_serial = serial_;
    }

    History::State& state_;
    Handle entry_;
    const int serial_;
    bool recorded_ = false;
};

class SaveStep : public Step {
public:
    SaveStep(History::State& state, Handle entry, Werte values)
        : Step(state, std::move(entry)), values_(std::move(values)) {}

private:
    bool apply() override { return insert(values_) > 0; }
    bool revert() override { return store().delete_entry(entry_id()) > 0; }
    Werte values_;
};

class UpdateStep : public Step {
public:
    UpdateStep(History::State& state, Handle entry, Werte before, Werte after)
        : Step(state, std::move(entry)), before_(std::move(before)), after_(std::move(after)) {}

private:
    bool apply() override { return write(after_); }
    bool revert() override { return write(before_); }
    bool write(const Werte& v) {
        return store().update_entry(entry_id(), v.datum, v.taetigkeit, v.stunden) > 0;
    }
    Werte before_, after_;
};

class DeleteStep : public Step {
public:
    DeleteStep(History::State& state, Handle entry, Werte before)
        : Step(state, std::move(entry)), before_(std::move(before)) {}

private:
    bool apply() override { return store().delete_entry(entry_id()) > 0; }
    bool revert() override { return insert(before_) > 0; }
    Werte before_;
};

} // namespace

History::History(const store::Store& store) : state_(std::make_unique<State>(store)) {}

History::~History() {
    stack_.clear(); // the steps refer to the state
}

namespace {

// The step under its name in the menu and the status line: "neuer Eintrag
// 14.12.2026 · Platzpflege · 2.50 h".
QUndoCommand* named(QUndoCommand* step, const char* kind, const Werte& v) {
    step->setText(QStringLiteral("%1 %2").arg(QString::fromUtf8(kind),
                                              entry_text(v.datum, v.taetigkeit, v.stunden)));
    return step;
}

} // namespace

void History::saved(std::int64_t id, const Werte& values) {
    stack_.push(named(new SaveStep(*state_, state_->handle(id), values), "neuer Eintrag", values));
}

void History::updated(std::int64_t id, const Werte& before, const Werte& after) {
    stack_.push(
        named(new UpdateStep(*state_, state_->handle(id), before, after), "Änderung an", after));
}

void History::deleted(std::int64_t id, const Werte& before) {
    stack_.push(named(new DeleteStep(*state_, state_->handle(id), before), "Löschen von", before));
}

void History::undo() {
    go(true);
}

void History::redo() {
    go(false);
}

void History::go(bool back) {
    const auto possible = [&] { return back ? stack_.canUndo() : stack_.canRedo(); };
    const auto take = [&] { back ? stack_.undo() : stack_.redo(); };
    if (!possible())
        return;
    state_->failed_serial = -1;
    take();
    if (state_->failed_serial < 0)
        return;
    // The failed step is gone; every step behind it in this direction goes
    // with it: each finds itself out of reach and leaves the stack.
    if (back)
        state_->undo_floor = state_->failed_serial;
    else
        state_->redo_ceiling = state_->failed_serial;
    while (possible())
        take();
    state_->redo_ceiling = INT_MAX; // steps recorded from now on are reachable
}

} // namespace app
