// The changes to the entries made since the window opened, for undo and
// redo. Each step goes back and forth through the store's own operations.
// A step that can no longer be applied (its entry was removed meanwhile, say
// by a second copy of the program) is dropped together with every step that
// lies behind it in that direction, with one line on stderr.
#pragma once

#include "store/store.h"

#include <QUndoStack>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace app {

// An entry's three values as the store takes them.
struct Werte {
    std::string datum;
    std::string taetigkeit;
    double stunden = 0.0;

    static Werte of(const store::Arbeitseinsatz& entry);
};

class History {
public:
    explicit History(const store::Store& store);
    ~History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // Records a change that has just been committed.
    void saved(std::int64_t id, const Werte& values);
    void updated(std::int64_t id, const Werte& before, const Werte& after);
    void deleted(std::int64_t id, const Werte& before);

    // Take back the last step, or make the last one taken back again.
    void undo();
    void redo();

    const QUndoStack& stack() const { return stack_; }

    // Shared with the steps: the store, where each entry now lives, and
    // which steps are no longer reachable.
    struct State;

private:
    void go(bool back);

    std::unique_ptr<State> state_;
    QUndoStack stack_;
};

} // namespace app
