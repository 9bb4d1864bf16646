// The day's copy of the database: made once per calendar day, when the
// database holds at least one entry, into the database's own folder of
// copies, which the keep rule then thins out. It runs on a thread of its own
// that yields the processor to the window, and stops within one step when
// the program ends: the next start makes it.
#pragma once

#include "backup/copies.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace backup {

struct DailyResult {
    // Today's copy when this call wrote it; nothing when none was needed
    // (the database holds no entry, today's copy exists already) or the
    // copy was stopped.
    std::optional<std::filesystem::path> copy;
    // Old copies removed by the keep rule after today's copy was written.
    std::vector<std::filesystem::path> removed;
    // Temporary copies of earlier copies that were cut off (a killed start).
    std::vector<std::filesystem::path> leftovers;
};

// In `folder`: removes leftover temporary copies, makes today's copy of the
// database at `database` when it holds at least one entry and today's copy
// is not there yet, and after a copy was written applies the keep rule. A
// database whose copy fails SQLite's check is not copied: that throws, and
// the copies stay as they are. Each entry named like a copy that is no
// regular file is one `note`. Throws Error on any failure, also when the copy
// was written but an old copy could not be removed. A stop requested before
// it begins leaves the folder and the database untouched.
DailyResult daily_backup(const std::string& database, const std::filesystem::path& folder,
                         year_month_day today, const Note& note = {},
                         const store::CopyOptions& options = {});

// The day's copy of the database at `database` (an absolute path) into its
// own folder below `root`; then the copies made before each database had its
// folder, directly in `root`, go by the same keep rule. Each problem is one
// `note`; nothing throws.
void back_up(const std::filesystem::path& database, const std::filesystem::path& root,
             year_month_day today, const Note& note, std::stop_token stop = {}) noexcept;

// back_up on a thread of its own, which owns its connections and nothing the
// window touches, at nice 10: the window's thread runs first whenever both
// want the processor.
class DailyCopy {
public:
    void start(std::filesystem::path database, std::filesystem::path root, year_month_day today,
               Note note);
    // Stops a running copy within one step and waits for it: its temporary
    // file is gone when this returns. A copy that has not begun yet ends at
    // once.
    void stop();

private:
    std::jthread thread_;
};

} // namespace backup
