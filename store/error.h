// The one failure the store reports: what kind of trouble it was, and
// SQLite's own message.
#pragma once

#include <stdexcept>
#include <string>

namespace store {

class Error : public std::runtime_error {
public:
    enum class Kind {
        busy,      // another connection holds the lock longer than the busy timeout
        read_only, // the file or its folder cannot be written
        full,      // the disk is full
        damaged,   // the file is no database, or a damaged one
        missing,   // the file cannot be opened (a folder missing, no access)
        other,
    };

    // `message` is SQLite's, or the store's own for a failure outside SQLite.
    Error(Kind kind, const std::string& message);
    Kind kind() const noexcept { return kind_; }
    // What failed, in German for the user ("die Datenbank ist
    // schreibgeschützt"); for other, with SQLite's message.
    std::string reason() const;

private:
    Kind kind_;
};

} // namespace store
