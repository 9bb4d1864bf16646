// Copies of the database file, one per calendar day, in a folder the caller
// names, thinned out by a keep rule. The copy is an exact image of the file
// as it stood between two commits: it is read in pieces, each under a short
// read lock, and begun again when another connection committed meanwhile, so
// a save never waits longer than one piece. A copy is written to a hidden
// temporary file, and the disk starts writing each piece as soon as it is
// in. The finished copy is then checked for damage (store/db_check.h: its
// header and every page of every b-tree, the freelist and the overflow
// chains, walked once in memory; files with auto-vacuum get PRAGMA
// quick_check) while it is flushed to disk, on a second short thread, and
// only when both are done and sound is it renamed into place. So the whole
// costs about what a plain copy of the file with fsync costs. This is a
// file-level operation beside the store: it reads the database through its
// own read-only connection and never writes to it. Where the folder is and
// what is reported how is the caller's.
#pragma once

#include "store/store.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// A copy that could not be made or whose old copies could not be removed.
// The message names what failed and carries the reason (SQLite's message or
// the system's).
class BackupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "ehrenamt_daten_YYYY-MM-DD.db", the name of the copy of one day.
std::string backup_name(std::chrono::year_month_day day);

// The day a file name stands for, when it is exactly a copy's name for a real
// calendar day; nothing for every other name.
std::optional<std::chrono::year_month_day> backup_day(const std::string& file_name);

// Whether a file name is exactly that of a copy being written:
// "." + backup_name(day) + "." + six letters or digits + ".tmp".
bool is_temporary_copy(std::string_view file_name);

// The keep rule. Copies dated after `today` (a clock that is or was wrong)
// are always kept and count for nothing. Of the others it keeps the 14
// newest and, in addition, the oldest copy of each of the 12 most recent
// months that have copies (a month whose one copy is today's does not count
// yet); it returns the rest, oldest first. So a start with a clock far ahead
// takes at most the daily copy that its own copy pushes out of the 14.
// Duplicates in `existing` are read once.
std::vector<std::chrono::year_month_day>
backups_to_remove(std::vector<std::chrono::year_month_day> existing,
                  std::chrono::year_month_day today);

// Receives one line about something in a copies folder that was left alone:
// an entry named like a copy that is no regular file (a link, a folder, a
// FIFO), or a database that fails its check. Never throws.
using BackupNote = std::function<void(const std::string& line)>;

struct BackupOptions {
    std::chrono::milliseconds busy_timeout = default_busy_timeout;
    // How much of the file is copied under one read lock: the longest a save
    // waits for the copy. A piece of 4 MiB takes a millisecond or two.
    std::size_t piece_bytes = std::size_t{4} << 20;
    // Whether the copy is checked for damage before it goes into place. The
    // check walks the whole copy once more; the benchmark turns it off to see
    // what the copy itself costs.
    bool check = true;
    // Called after each piece, with the read lock let go: where another
    // connection's commit may come in (a test commits there).
    std::function<void()> between_pieces{};
};

struct BackupResult {
    // Today's copy when this call wrote it; nothing when none was needed
    // (the database holds no entry, or today's copy exists already).
    std::optional<std::filesystem::path> copy;
    // Old copies removed by the keep rule after today's copy was written.
    std::vector<std::filesystem::path> removed;
    // Temporary copies of earlier copies that were cut off (a killed start).
    std::vector<std::filesystem::path> leftovers;
};

// In `folder`: removes leftover temporary copies, makes today's copy of the
// database at `db_path` when the database holds at least one entry and
// today's copy is not there yet, and after a copy was written applies the
// keep rule. The folder is created with its parents when a copy is due. A
// database whose copy fails the damage check is not copied: that throws, and
// the copies stay as they are. Entries named like a copy that are no regular file
// are never followed, opened or removed; each is one `note`. Throws
// BackupError on any failure, also when the copy was written but an old copy
// could not be removed.
BackupResult daily_backup(const std::string& db_path, const std::filesystem::path& folder,
                          std::chrono::year_month_day today, const BackupNote& note = {},
                          const BackupOptions& options = {});

// Removes from `folder` the temporary copies (is_temporary_copy) that no
// running copy is writing, and returns them. A missing folder has none.
std::vector<std::filesystem::path> remove_leftovers(const std::filesystem::path& folder,
                                                    const BackupNote& note = {});

// Applies the keep rule to the copies in `folder` and returns those removed.
// Only regular files named exactly as a copy count; nothing else is touched.
// A missing folder has none. Throws BackupError when a copy that is due to
// go cannot be removed (after trying all of them).
std::vector<std::filesystem::path> prune_copies(const std::filesystem::path& folder,
                                                std::chrono::year_month_day today,
                                                const BackupNote& note = {});

} // namespace store
