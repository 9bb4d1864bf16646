// Daily copies of the database file. At start, after init_db, the program
// asks for one copy per calendar day into a folder of its own; the copy is
// made with SQLite's online backup, so it is consistent even while another
// program writes to the database. Older copies are thinned out by a keep
// rule. This is a file-level operation beside the store: it reads the
// database through its own read-only connection and never writes to it.
#pragma once

#include "store/store.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace store {

// A backup that could not be made or whose old copies could not be removed.
// The message names what failed and carries the reason (SQLite's message or
// the system's).
class BackupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The folder of the daily copies under a home folder: ~/Einsatzbelege/Sicherungen.
std::filesystem::path backup_folder(const std::filesystem::path& home);

// "ehrenamt_daten_YYYY-MM-DD.db", the name of the copy of one day.
std::string backup_name(std::chrono::year_month_day day);

// The day a file name stands for, when it is exactly a copy's name for a real
// calendar day; nothing for every other name.
std::optional<std::chrono::year_month_day> backup_day(const std::string& file_name);

// The keep rule. Of the copies dated up to `today` it keeps the 14 newest
// and, in addition, the oldest copy of each of the last 12 calendar months
// (the month of `today` and the 11 before it); it returns the other ones,
// oldest first. Copies dated after `today` (from a clock that was ahead) are
// kept and do not count towards the 14. Duplicates in `existing` are read once.
std::vector<std::chrono::year_month_day>
backups_to_remove(std::vector<std::chrono::year_month_day> existing,
                  std::chrono::year_month_day today);

struct BackupResult {
    // Today's copy when this call wrote it; nothing when none was needed
    // (the database holds no entry, or today's copy exists already).
    std::optional<std::filesystem::path> copy;
    // Old copies removed by the keep rule after today's copy was written.
    std::vector<std::filesystem::path> removed;
};

// Makes today's copy of the database at `db_path` in `folder`, when the
// database holds at least one entry and `folder` has no copy of `today` yet.
// The folder is created with its parents when a copy is due. The copy is
// written to a hidden temporary file in the folder, flushed to disk and then
// renamed into place, so a copy under its final name is always complete; on
// failure the temporary file is removed. After a copy was written, the keep
// rule runs on the folder's copies; it removes only files named exactly as a
// copy and nothing else. Throws BackupError on any failure, also when the
// copy was written but an old copy could not be removed.
BackupResult daily_backup(const std::string& db_path, const std::filesystem::path& folder,
                          std::chrono::year_month_day today,
                          std::chrono::milliseconds busy_timeout = default_busy_timeout);

// daily_backup for the start of the program: a failure is written as one line
// to `log` and goes no further. Returns whether the call succeeded (also when
// no copy was needed).
bool daily_backup_at_start(const std::string& db_path, const std::filesystem::path& folder,
                           std::chrono::year_month_day today, std::ostream& log,
                           std::chrono::milliseconds busy_timeout = default_busy_timeout) noexcept;

} // namespace store
