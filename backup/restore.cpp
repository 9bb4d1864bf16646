#include "backup/restore.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace backup {

namespace fs = std::filesystem;

WindowLock::WindowLock(const fs::path& database)
    : file_(database.parent_path() / ("." + database.filename().string() + ".fenster")) {
    fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (fd_ >= 0 && ::flock(fd_, LOCK_SH) != 0 && errno == EINTR) {
    }
}

WindowLock::~WindowLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

void WindowLock::alone(const std::function<void()>& work) {
    if (fd_ < 0)
        throw Error("die Sperrdatei " + file_.string() + " lässt sich nicht anlegen");
    // Linux lets go of the shared lock before it tries the exclusive one,
    // and takes it up again whatever came of that.
    const bool alone = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    struct Share {
        int fd;
        ~Share() {
            while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) {
            }
        }
    } share{fd_};
    if (!alone)
        throw Error("ein anderes Fenster von Einsatzbuch hat diese Daten offen");
    work();
}

Restored restore(WindowLock& lock, const std::string& database, const fs::path& folder,
                 const fs::path& copy, year_month_day today,
                 std::chrono::milliseconds busy_timeout) {
    Restored restored;
    lock.alone([&] {
        int number = 1;
        for (const CopyFile& existing : copies_in(folder))
            if (existing.day == today)
                number = std::max(number, existing.before_restore + 1);
        try {
            // Unchecked: a damaged database is what a restore may be for.
            restored.before = *write_copy(database, folder, before_restore_name(today, number),
                                          {.busy_timeout = busy_timeout, .check = false});
        } catch (const std::exception& error) {
            throw Error(std::string("der jetzige Stand lässt sich nicht sichern: ") +
                        error.what());
        }
        try {
            restored.entries = store::restore_entries(database, copy.string(), busy_timeout);
        } catch (const std::exception& error) {
            throw Error(std::string("die Sicherung lässt sich nicht zurückholen: ") +
                        error.what());
        }
    });
    return restored;
}

} // namespace backup
