#include "store/backup.h"

#include "core/chars.h"
#include "core/datum.h"
#include "store/db_check.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace store {
namespace {

namespace fs = std::filesystem;
using std::chrono::year_month_day;

constexpr std::string_view name_prefix = "ehrenamt_daten_";
constexpr std::string_view name_suffix = ".db";
constexpr std::size_t date_length = 10; // YYYY-MM-DD
constexpr std::string_view temporary_suffix = ".tmp";
constexpr std::size_t temporary_random = 6; // mkostemps' XXXXXX
constexpr std::size_t daily_copies_kept = 14;
constexpr std::size_t months_kept = 12;
// After this many copies begun again because of commits in between, the file
// is copied under one read lock: the copy then ends whatever the saves do.
constexpr int fresh_starts_before_one_piece = 3;
constexpr std::size_t buffer_bytes = std::size_t{1} << 20;

std::string date_text(year_month_day day) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return text;
}

[[noreturn]] void fail_errno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void tell(const BackupNote& note, const std::string& line) {
    if (!note)
        return;
    try {
        note(line);
    } catch (...) {
        // A note that cannot be delivered changes nothing about the copies.
    }
}

// A file descriptor that is closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const noexcept { return fd_; }

private:
    int fd_;
};

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The folder's entries; none when the folder does not exist. Every other
// failure to read it throws.
std::vector<fs::path> entries_of(const fs::path& folder) {
    std::vector<fs::path> paths;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error == std::errc::no_such_file_or_directory)
        return paths;
    for (const fs::directory_iterator end; !error && it != end; it.increment(error))
        paths.push_back(it->path());
    if (error)
        throw std::system_error(error, folder.string() + " nicht lesbar");
    return paths;
}

// What lstat says about a path: the entry itself, never what a link points to.
std::optional<struct stat> entry_status(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0)
        return status;
    if (errno == ENOENT)
        return std::nullopt;
    fail_errno(path.string() + " nicht prüfbar");
}

std::string no_regular_file(const fs::path& path) {
    return path.string() + " ist keine gewöhnliche Datei und bleibt unberührt";
}

// The copy being written: a hidden file beside its final name, locked with
// flock for as long as it is open, so that another start never takes it for
// a leftover of a killed one. Removed when it goes, unless renamed into place.
class TemporaryCopy {
public:
    TemporaryCopy(const fs::path& folder, year_month_day day) {
        // The leftover cleaning of another start may remove the file between
        // its creation and the lock; a second name is then tried.
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::string name = backup_name(day);
            name.insert(name.begin(), '.');
            std::string pattern = (folder / (name + ".XXXXXX.tmp")).string();
            fd_ = ::mkostemps(pattern.data(), static_cast<int>(temporary_suffix.size()), O_CLOEXEC);
            if (fd_ < 0)
                fail_errno("keine temporäre Datei in " + folder.string());
            path_ = pattern;
            struct stat own {
            }, named{};
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd_, &own) == 0 &&
                ::stat(path_.c_str(), &named) == 0 && same_file(own, named))
                return;
            ::close(fd_);
            fd_ = -1;
        }
        throw BackupError("die temporäre Datei in " + folder.string() + " verschwand wiederholt");
    }
    ~TemporaryCopy() {
        if (!path_.empty())
            ::unlink(path_.c_str());
        if (fd_ >= 0)
            ::close(fd_); // the lock goes with the last descriptor
    }
    TemporaryCopy(const TemporaryCopy&) = delete;
    TemporaryCopy& operator=(const TemporaryCopy&) = delete;

    int fd() const noexcept { return fd_; }
    const fs::path& path() const noexcept { return path_; }
    void rename_to(const fs::path& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0)
            fail_errno(path_.string() + " nicht in " + target.string() + " umbenannt");
        path_.clear();
    }

private:
    int fd_ = -1;
    fs::path path_;
};

// A read transaction on the source: while it is open, no other connection can
// write to the file, since in SQLite's rollback journal mode a commit waits
// for every reader. It ends (and lets waiting saves go on) when it goes.
class ReadLock {
public:
    explicit ReadLock(sql::Connection& db) : transaction_(db) {
        {
            // Reading the version takes the read lock, which the open
            // transaction then holds.
            sql::Statement stmt(db, "PRAGMA data_version");
            if (!stmt.step())
                throw BackupError("PRAGMA data_version ohne Ergebnis");
            version_ = stmt.column_int64(0);
        }
        if (sqlite3_txn_state(db.handle(), "main") != SQLITE_TXN_READ)
            throw BackupError("keine Lesesperre auf der Datenbank");
    }
    // Changes whenever another connection committed since the last lock.
    std::int64_t version() const noexcept { return version_; }
    void end() { transaction_.commit(); }

private:
    sql::Transaction transaction_;
    std::int64_t version_ = 0;
};

bool holds_an_entry(sql::Connection& db) {
    sql::Statement stmt(db, "SELECT 1 FROM arbeitseinsaetze LIMIT 1");
    return stmt.step();
}

// The database file under the source connection. It is read through SQLite's
// own handle: a descriptor of ours on the file, once closed, would drop the
// POSIX locks that every connection of this process holds on it.
sqlite3_file* database_file(sql::Connection& db) {
    sqlite3_file* file = nullptr;
    const int rc = sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file);
    if (rc != SQLITE_OK || file == nullptr || file->pMethods == nullptr)
        throw BackupError("die Datenbankdatei ist nicht zugänglich");
    return file;
}

void write_all(int fd, const char* data, std::size_t size, std::int64_t offset,
               const fs::path& path) {
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size, offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            fail_errno(path.string() + " nicht geschrieben");
        data += written;
        size -= static_cast<std::size_t>(written);
        offset += written;
    }
}

// Copies bytes [from, to) of the database file into the copy: straight from
// SQLite's memory map of the file where it has one (no copy in between),
// else read through SQLite.
void copy_range(sqlite3_file* file, std::int64_t from, std::int64_t to, const TemporaryCopy& copy,
                std::vector<char>& buffer) {
    const sqlite3_io_methods& methods = *file->pMethods;
    while (from < to) {
        const int amount = static_cast<int>(std::min<std::int64_t>(to - from, buffer.size()));
        void* mapped = nullptr;
        if (methods.iVersion >= 3 && methods.xFetch(file, from, amount, &mapped) == SQLITE_OK &&
            mapped != nullptr) {
            struct Unfetch {
                const sqlite3_io_methods& methods;
                sqlite3_file* file;
                std::int64_t offset;
                void* pointer;
                ~Unfetch() { methods.xUnfetch(file, offset, pointer); }
            } unfetch{methods, file, from, mapped};
            write_all(copy.fd(), static_cast<const char*>(mapped), static_cast<std::size_t>(amount),
                      from, copy.path());
        } else {
            const int rc = methods.xRead(file, buffer.data(), amount, from);
            if (rc != SQLITE_OK)
                throw StoreError(rc,
                                 "Datenbankdatei nicht lesbar: " + std::string(sqlite3_errstr(rc)));
            write_all(copy.fd(), buffer.data(), static_cast<std::size_t>(amount), from,
                      copy.path());
        }
        from += amount;
    }
}

// Copies the database file as it stood between two commits into `copy`: piece
// by piece, each under its own read lock, begun again from the start when
// another connection committed in between.
void copy_snapshot(sql::Connection& source, const TemporaryCopy& copy,
                   const BackupOptions& options) {
    const auto piece_size = static_cast<std::int64_t>(
        std::clamp<std::size_t>(options.piece_bytes, 1, static_cast<std::size_t>(INT64_MAX)));
    std::vector<char> buffer(
        std::min<std::size_t>(static_cast<std::size_t>(piece_size), buffer_bytes));
    for (int start = 0;; ++start) {
        const std::int64_t piece = start < fresh_starts_before_one_piece ? piece_size : INT64_MAX;
        if (::ftruncate(copy.fd(), 0) != 0)
            fail_errno(copy.path().string() + " nicht geleert");
        std::int64_t version = 0;
        std::int64_t size = 0;
        std::int64_t offset = 0;
        bool changed = false;
        do {
            ReadLock lock(source);
            sqlite3_file* file = database_file(source);
            if (offset == 0) {
                version = lock.version();
                sqlite3_int64 file_size = 0;
                const int rc = file->pMethods->xFileSize(file, &file_size);
                if (rc != SQLITE_OK)
                    throw StoreError(rc, "Größe der Datenbankdatei unbekannt");
                size = file_size;
            } else if (lock.version() != version) {
                changed = true;
                break;
            }
            const std::int64_t end = size - offset > piece ? offset + piece : size;
            copy_range(file, offset, end, copy, buffer);
            lock.end();
            // The disk starts writing the piece now, while the rest is
            // copied and checked: the flush at the end then waits for
            // little. Only a hint; fsync reports what failed.
            ::sync_file_range(copy.fd(), offset, end - offset, SYNC_FILE_RANGE_WRITE);
            offset = end;
            if (options.between_pieces)
                options.between_pieces();
        } while (offset < size);
        if (!changed)
            return;
    }
}

// Writes today's copy and returns its path; nothing when the database holds
// no entry.
std::optional<fs::path> write_copy(const std::string& db_path, const fs::path& folder,
                                   year_month_day today, const BackupOptions& options) {
    const int timeout = sql::busy_timeout_ms(options.busy_timeout);
    sql::Connection source(db_path, timeout, sql::OpenMode::read_only);
    // Lets the copy write straight from SQLite's map of the file (see
    // copy_range); a larger file is read through SQLite past the first GiB.
    source.exec("PRAGMA mmap_size=1073741824");
    {
        // Nothing to keep (and no folder to make) for a database without entries.
        ReadLock lock(source);
        if (!holds_an_entry(source))
            return std::nullopt;
    }
    fs::create_directories(folder);
    TemporaryCopy temporary(folder, today);
    copy_snapshot(source, temporary, options);
    // The flush and the check run at the same time: the disk writes the copy
    // while the check reads it from memory. It goes into place only when
    // both are done and found nothing.
    int flush_error = 0;
    std::optional<std::string> problem;
    {
        const std::jthread flush([&] {
            if (::fsync(temporary.fd()) != 0)
                flush_error = errno;
        });
        if (options.check)
            problem = db_check::check_file(temporary.fd(), temporary.path().string(), timeout);
    }
    if (problem)
        throw BackupError("Die Datenbank " + db_path + " ist beschädigt (" + *problem +
                          "); die Sicherungen in " + folder.string() + " bleiben, wie sie sind");
    if (flush_error != 0) {
        errno = flush_error;
        fail_errno(temporary.path().string() + " nicht auf die Platte geschrieben");
    }
    const fs::path target = folder / backup_name(today);
    // The rename is not flushed: should a crash take it back, the copy is
    // still complete under its temporary name, which the next start clears
    // away before it makes the day's copy again.
    temporary.rename_to(target);
    return target;
}

} // namespace

std::string backup_name(year_month_day day) {
    return std::string(name_prefix) + date_text(day) + std::string(name_suffix);
}

std::optional<year_month_day> backup_day(const std::string& file_name) {
    if (file_name.size() != name_prefix.size() + date_length + name_suffix.size() ||
        !file_name.starts_with(name_prefix) || !file_name.ends_with(name_suffix))
        return std::nullopt;
    return core::plain_day(std::string_view(file_name).substr(name_prefix.size(), date_length));
}

bool is_temporary_copy(std::string_view file_name) {
    const std::size_t copy_length = name_prefix.size() + date_length + name_suffix.size();
    if (file_name.size() != 1 + copy_length + 1 + temporary_random + temporary_suffix.size() ||
        !file_name.starts_with('.') || !file_name.ends_with(temporary_suffix) ||
        file_name[1 + copy_length] != '.' ||
        !backup_day(std::string(file_name.substr(1, copy_length))))
        return false;
    const std::string_view random = file_name.substr(1 + copy_length + 1, temporary_random);
    return std::all_of(random.begin(), random.end(), core::is_ascii_alnum);
}

std::vector<year_month_day> backups_to_remove(std::vector<year_month_day> existing,
                                              year_month_day today) {
    std::sort(existing.begin(), existing.end());
    existing.erase(std::unique(existing.begin(), existing.end()), existing.end());
    // Copies after today are neither counted nor removed.
    existing.erase(std::upper_bound(existing.begin(), existing.end(), today), existing.end());

    std::vector<bool> keep(existing.size(), false);
    const std::size_t newest = existing.size() - std::min(existing.size(), daily_copies_kept);
    std::fill(keep.begin() + static_cast<std::ptrdiff_t>(newest), keep.end(), true);

    // The oldest copy of each month, oldest month first (ascending order: the
    // first copy met in a month is its oldest); the last 12 of them stay.
    // Today's copy alone does not make its month count: a start whose clock
    // is far ahead would otherwise push the oldest month out (today's copy is
    // kept as the newest anyway).
    std::vector<std::size_t> month_oldest;
    for (std::size_t i = 0; i < existing.size(); ++i)
        if (i == 0 || existing[i].year() != existing[i - 1].year() ||
            existing[i].month() != existing[i - 1].month())
            month_oldest.push_back(i);
    if (!month_oldest.empty() && existing[month_oldest.back()] == today)
        month_oldest.pop_back();
    const std::size_t first_month =
        month_oldest.size() - std::min(month_oldest.size(), months_kept);
    for (std::size_t m = first_month; m < month_oldest.size(); ++m)
        keep[month_oldest[m]] = true;

    std::vector<year_month_day> remove;
    for (std::size_t i = 0; i < existing.size(); ++i)
        if (!keep[i])
            remove.push_back(existing[i]);
    return remove;
}

std::vector<fs::path> remove_leftovers(const fs::path& folder, const BackupNote& note) {
    std::vector<fs::path> removed;
    for (const fs::path& path : entries_of(folder)) {
        if (!is_temporary_copy(path.filename().string()))
            continue;
        const auto status = entry_status(path);
        if (!status)
            continue; // gone meanwhile
        if (!S_ISREG(status->st_mode)) {
            tell(note, no_regular_file(path));
            continue;
        }
        // O_NOFOLLOW and O_NONBLOCK: should the name have become a link or a
        // FIFO since, opening neither follows it nor waits.
        Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {
        }, named{};
        if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0 || !same_file(opened, *status))
            continue;
        // A copy that is being written holds its lock; that one stays.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (::lstat(path.c_str(), &named) == 0 && same_file(named, opened) &&
            ::unlink(path.c_str()) == 0)
            removed.push_back(path);
    }
    return removed;
}

std::vector<fs::path> prune_copies(const fs::path& folder, year_month_day today,
                                   const BackupNote& note) {
    std::vector<year_month_day> days;
    for (const fs::path& path : entries_of(folder)) {
        const auto day = backup_day(path.filename().string());
        if (!day)
            continue;
        const auto status = entry_status(path);
        if (!status)
            continue;
        if (S_ISREG(status->st_mode))
            days.push_back(*day);
        else
            tell(note, no_regular_file(path));
    }
    std::vector<fs::path> removed;
    std::string failures;
    for (const auto day : backups_to_remove(std::move(days), today)) {
        const fs::path path = folder / backup_name(day);
        // unlink removes a file and never a folder that took its name meanwhile.
        if (::unlink(path.c_str()) == 0)
            removed.push_back(path);
        else if (errno != ENOENT)
            failures += (failures.empty() ? "" : "; ") + path.string() + ": " +
                        std::generic_category().message(errno);
    }
    if (!failures.empty())
        throw BackupError("Alte Sicherung nicht entfernt: " + failures);
    return removed;
}

BackupResult daily_backup(const std::string& db_path, const fs::path& folder, year_month_day today,
                          const BackupNote& note, const BackupOptions& options) {
    const fs::path target = folder / backup_name(today);
    BackupResult result;
    try {
        result.leftovers = remove_leftovers(folder, note);
        if (const auto status = entry_status(target)) {
            if (!S_ISREG(status->st_mode))
                tell(note, no_regular_file(target) + "; heute keine Sicherung");
            return result;
        }
        result.copy = write_copy(db_path, folder, today, options);
        if (!result.copy)
            return result;
    } catch (const BackupError&) {
        throw;
    } catch (const std::exception& e) {
        throw BackupError("Sicherung " + target.string() + " nicht geschrieben: " + e.what());
    }
    try {
        result.removed = prune_copies(folder, today, note);
    } catch (const BackupError&) {
        throw;
    } catch (const std::exception& e) {
        throw BackupError("Alte Sicherungen in " + folder.string() + " nicht geprüft: " + e.what());
    }
    return result;
}

} // namespace store
