// Bringing a copy back into the database. Every window of the program holds
// a shared lock on a file beside its database for as long as it is open; a
// restore needs that lock alone, so that no second window goes on with
// entries that are no longer there.
#pragma once

#include "backup/copies.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace backup {

// The shared lock of one window on a database: flock on the hidden file
// ".<name>.fenster" beside the database file, made when missing. The lock
// of a running restore is waited for. Without that file (a folder that
// cannot be written) the window holds nothing, and restores are refused.
class WindowLock {
public:
    explicit WindowLock(const std::filesystem::path& database);
    ~WindowLock();
    WindowLock(const WindowLock&) = delete;
    WindowLock& operator=(const WindowLock&) = delete;

    // Runs `work` with the lock held alone, and shares it again afterwards.
    // Throws Error, without running `work`, while another window holds it.
    void alone(const std::function<void()>& work);

private:
    std::filesystem::path file_;
    int fd_ = -1;
};

struct Restored {
    std::int64_t entries = 0;        // in the database now
    std::filesystem::path before;    // the copy of the state the restore replaced
};

// With `lock` held alone: copies the database at `database` as it is into
// `folder` (before_restore_name of `today`, numbered after the day's last
// one), then replaces its entries by those of the copy at `copy`
// (store::restore_entries). Throws Error when another window is open, when
// the state before cannot be kept (then nothing is replaced) or the copy
// cannot be brought back (then the database is as it was).
Restored restore(WindowLock& lock, const std::string& database,
                 const std::filesystem::path& folder, const std::filesystem::path& copy,
                 year_month_day today, std::chrono::milliseconds busy_timeout);

} // namespace backup
