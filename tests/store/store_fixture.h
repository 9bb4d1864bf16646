// Small helpers for the store tests: a temporary folder, plain SQL on the
// side of the store (to set up fixtures and to look at the file), and a way
// to run a check as an unprivileged user.
#pragma once

#include "store/sqlite.h"
#include "store/store.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace store_test {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Runs statements straight through SQLite, outside the store; throws
// store::Error (a std::runtime_error) with SQLite's message on failure.
void exec(const std::string& db, const std::string& sql);
// The first column of every row, as text ("NULL" for null).
std::vector<std::string> column(const std::string& db, const std::string& sql);

// Every row of the entries, the settings and the id counter, values quoted
// with their storage class, so that two files can be compared.
std::vector<std::string> all_rows(const std::string& db);

std::string file_bytes(const std::string& path);

// The names in `folder`, without the folder.
std::set<std::string> names_in(const std::filesystem::path& folder);

// The current month in UTC as SQLite's 'now' has it: "YYYY-MM".
std::string current_utc_month();

// A store on `db` that gives up on a lock after a short wait.
inline store::Store quick_store(const std::string& db) {
    return store::Store(db, std::chrono::milliseconds(100));
}

// Runs `body` in a forked child after `prepare` (which returns false when it
// cannot do its part); each text that `body` appends to its argument is a
// failed check, handed back to the caller. Returns false when the child could
// not be made or prepared.
bool run_in_child(const std::function<bool()>& prepare,
                  const std::function<void(std::vector<std::string>&)>& body,
                  std::vector<std::string>& failures);

// Runs `body` as a user for whom file permissions hold. As root it runs in a
// forked child that has dropped to uid/gid 65534; each text that `body`
// appends to its argument is a failed check, handed back to the caller.
// Returns false (and does not run `body`) when no such user can be had.
bool run_unprivileged(const std::function<void(std::vector<std::string>&)>& body,
                      std::vector<std::string>& failures);

} // namespace store_test
