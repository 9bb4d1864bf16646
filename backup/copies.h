// The copies of a database in a folder of their own: their names, the keep
// rule that thins them out, the folder's name, and how one copy is written.
// Entries named like a copy that are no regular file (a link, a folder, a
// FIFO) are never followed, opened or removed.
#pragma once

#include "store/copy.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace backup {

using std::chrono::year_month_day;

// A copy that could not be made, removed or brought back. The message names
// what failed and carries the reason (SQLite's message or the system's).
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Receives one line about something that was left alone or went wrong
// without stopping anything. Never throws.
using Note = std::function<void(const std::string& line)>;

// "ehrenamt_daten_YYYY-MM-DD.db", the name of the copy of one day.
std::string backup_name(year_month_day day);

// The day a file name stands for, when it is exactly a copy's name for a real
// calendar day; nothing for every other name.
std::optional<year_month_day> backup_day(std::string_view file_name);

// "ehrenamt_daten_YYYY-MM-DD_vor_Wiederherstellung_N.db": the state a restore
// replaced, the Nth of that day (from 1).
std::string before_restore_name(year_month_day day, int number);

// Whether a file name is exactly that of a copy being written:
// "." + a copy's name + "." + six letters or digits + ".tmp", or that with
// "-journal", "-wal" or "-shm" after it (SQLite's files beside it).
bool is_temporary_copy(std::string_view file_name);

// The keep rule. Copies dated after `today` (a clock that is or was wrong)
// are always kept and count for nothing. Of the others it keeps the 14
// newest and, in addition, the oldest copy of each of the 12 most recent
// months that have copies (a month whose one copy is today's does not count
// yet); it returns the rest, oldest first. So a start with a clock far ahead
// takes at most the daily copy that its own copy pushes out of the 14.
// Duplicates in `existing` are read once.
std::vector<year_month_day> backups_to_remove(std::vector<year_month_day> existing,
                                              year_month_day today);

// The name of the folder for the copies of the database at `database` (an
// absolute path): the path without its leading "/", each further "/"
// written "-", and "-", "%", control characters, bytes that are no UTF-8
// and a leading "." written %XX. So every path has its own folder, and
// "/home/anna/ehrenamt_daten.db" reads "home-anna-ehrenamt_daten.db". A
// name longer than a file system takes keeps the path's end, behind "%~" and
// the first 16 hex digits of the path's SHA-256.
std::string backup_folder_name(const std::filesystem::path& database);

// One copy in a folder: a day's copy (`before_restore` 0) or the state a
// restore replaced.
struct CopyFile {
    std::filesystem::path path;
    year_month_day day;
    int before_restore = 0;
};

// The copies in `folder` that are regular files, newest first (on one day,
// the states restores replaced after the day's copy). A missing folder has
// none.
std::vector<CopyFile> copies_in(const std::filesystem::path& folder);

// Copies the database at `database` to `folder` / `name` through a hidden
// temporary file, which is flushed to disk and only then renamed; the folder
// is made when missing. Nothing when the copy was stopped: its temporary file
// is gone. Throws Error.
std::optional<std::filesystem::path> write_copy(const std::string& database,
                                                const std::filesystem::path& folder,
                                                const std::string& name,
                                                const store::CopyOptions& options);

// Removes from `folder` the temporary copies that no running copy is
// writing, and returns them. A missing folder has none.
std::vector<std::filesystem::path> remove_leftovers(const std::filesystem::path& folder,
                                                    const Note& note = {});

// Applies the keep rule to the day's copies in `folder` and returns those
// removed. Only regular files named exactly as a day's copy count; nothing
// else is touched. A missing folder has none. Throws Error when a copy that
// is due to go cannot be removed (after trying all of them).
std::vector<std::filesystem::path> prune_copies(const std::filesystem::path& folder,
                                                year_month_day today, const Note& note = {});

} // namespace backup
