// Copies of a database file through SQLite's online backup, and what a copy
// holds compared with the database it was made of. Each function opens its
// own connections on the calling thread and closes them before it returns.
#pragma once

#include "core/exact_sum.h"
#include "store/store.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace store {

struct CopyOptions {
    // Pages copied under one read lock of the source: the longest a save
    // waits for the copy. 256 pages of 4 KiB take about 5 ms of a processor;
    // the whole copy costs about the same at any step size from 128 pages.
    int pages_per_step = 256;
    // How long a step waits for a lock that another connection holds.
    std::chrono::milliseconds busy_timeout = default_busy_timeout;
    // Ends the copy at its next step, or its check at once.
    std::stop_token stop{};
    // Whether the finished copy is put through PRAGMA quick_check.
    bool check = true;
    // Called after each step, with no lock held on the source.
    std::function<void()> after_step{};
};

enum class Copied { complete, stopped };

// Copies the database at `source` (opened read-only: never written, never
// created) into `target`, an empty file or one that may be overwritten. The
// copy is one committed state of the source, whatever its journal mode: a
// commit by another connection between two steps begins the copy again. In
// WAL mode the rest is then copied in one step after three fresh starts; in
// rollback mode, where a step blocks the saves, the copy keeps to its steps
// and waits longer after each fresh start (up to a second), so it ends once
// the commits pause. The copy is a
// file in rollback-journal mode that leaves nothing beside it; it is not
// flushed to disk (the caller flushes the file once). Throws store::Error when
// the copy cannot be made or fails its check (kind damaged); returns
// `stopped` when `options.stop` was requested, leaving `target` unusable.
Copied copy_database(const std::string& source, const std::string& target,
                     const CopyOptions& options = {});

// Whether the database at `path` holds at least one entry. Opens it
// read-only: a missing file is a store::Error and is not created.
bool holds_entries(const std::string& path, std::chrono::milliseconds busy_timeout);

// The entries of a copy beside those of the database now, matched by id.
struct Comparison {
    std::int64_t entries = 0; // in the copy
    core::ExactSum hours;           // the copy's total, added as the list adds it
    std::int64_t more = 0;    // ids only the copy has
    std::int64_t fewer = 0;   // ids only the database now has
    std::int64_t changed = 0; // ids in both, with another value or storage class
};

// Reads both tables once, in id order, each in one read transaction of its
// own connection (read-only). Nothing when `stop` was requested meanwhile.
std::optional<Comparison> compare_entries(const std::string& copy, const std::string& now,
                                          std::chrono::milliseconds busy_timeout,
                                          std::stop_token stop = {});

// Replaces every entry of the database at `live` by the entries of the copy
// at `copy`, ids and storage classes included, in one immediate transaction:
// either all of them come back or nothing changes. The profile, the schema
// and the counter of ids given out stay as they are in `live`, so that no id
// is given out twice. Returns the number of entries now in `live`.
std::int64_t restore_entries(const std::string& live, const std::string& copy,
                             std::chrono::milliseconds busy_timeout);

} // namespace store
