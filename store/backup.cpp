#include "store/backup.h"

#include "store/datum.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sqlite3.h>
#include <system_error>
#include <unistd.h>

namespace store {
namespace {

namespace fs = std::filesystem;
using std::chrono::year_month_day;

constexpr std::string_view name_prefix = "ehrenamt_daten_";
constexpr std::string_view name_suffix = ".db";
constexpr std::size_t date_length = 10; // YYYY-MM-DD
constexpr std::size_t daily_copies_kept = 14;
constexpr int months_kept = 12;

std::string date_text(year_month_day day) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return text;
}

int milliseconds(std::chrono::milliseconds timeout) {
    return static_cast<int>(
        std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INT_MAX));
}

[[noreturn]] void fail_errno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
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

// The temporary copy: removed when it goes, unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(fs::path path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (!path_.empty()) {
            std::error_code ignored;
            fs::remove(path_, ignored);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const fs::path& path() const noexcept { return path_; }
    void rename_to(const fs::path& target) {
        fs::rename(path_, target);
        path_.clear();
    }

private:
    fs::path path_;
};

bool holds_an_entry(sql::Connection& db) {
    sql::Statement stmt(db, "SELECT 1 FROM arbeitseinsaetze LIMIT 1");
    return stmt.step();
}

// Copies every page of `source` into the empty database file at `path` in
// one step, so the whole copy is read under one read lock: a consistent
// snapshot, whatever other connections do meanwhile.
void copy_database(sql::Connection& source, const fs::path& path, int busy_timeout_ms) {
    sql::Connection copy(path.string(), busy_timeout_ms);
    // The file is ours alone and is renamed into place only once complete,
    // so it needs no journal; it is flushed to disk by the caller. A small
    // page cache makes the copy write its pages out as it goes instead of
    // allocating memory for the whole database first (half the time at
    // 100,000 entries).
    copy.exec("PRAGMA journal_mode=OFF");
    copy.exec("PRAGMA synchronous=OFF");
    copy.exec("PRAGMA cache_size=32");
    sqlite3_backup* backup = sqlite3_backup_init(copy.handle(), "main", source.handle(), "main");
    if (!backup)
        copy.fail(sqlite3_extended_errcode(copy.handle()));
    const int step = sqlite3_backup_step(backup, -1);
    // finish reports the step's failure and leaves its message on `copy`.
    const int finish = sqlite3_backup_finish(backup);
    if (finish != SQLITE_OK)
        copy.fail(finish);
    if (step != SQLITE_DONE)
        throw StoreError(step, sqlite3_errstr(step));
}

// Writes today's copy and returns its path.
fs::path write_copy(sql::Connection& source, const fs::path& folder, year_month_day today,
                    int busy_timeout_ms) {
    fs::create_directories(folder);
    // A unique name, so that two programs starting at once never write into
    // each other's file; the last rename wins with a complete copy either way.
    std::string pattern = (folder / ("." + backup_name(today) + ".XXXXXX.tmp")).string();
    Descriptor fd(mkostemps(pattern.data(), 4, O_CLOEXEC));
    if (fd.get() < 0)
        fail_errno("keine temporäre Datei in " + folder.string());
    TemporaryFile temporary(pattern);
    // The descriptor outlives SQLite's connection to the file: closing it
    // earlier would drop the locks SQLite holds on that file.
    copy_database(source, temporary.path(), busy_timeout_ms);
    if (::fsync(fd.get()) != 0)
        fail_errno(temporary.path().string() + " nicht auf die Platte geschrieben");
    const fs::path target = folder / backup_name(today);
    temporary.rename_to(target);
    // Make the rename itself durable. Failing here loses nothing that the
    // next start would not write again, so it is not reported.
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
    return target;
}

std::vector<fs::path> prune(const fs::path& folder, year_month_day today) {
    std::vector<year_month_day> days;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // Only regular files under a copy's exact name; a link is left alone.
        const auto day = backup_day(entry.path().filename().string());
        if (day && entry.is_regular_file() && !entry.is_symlink())
            days.push_back(*day);
    }
    std::vector<fs::path> removed;
    std::string failures;
    for (const auto day : backups_to_remove(std::move(days), today)) {
        const fs::path path = folder / backup_name(day);
        std::error_code error;
        if (fs::remove(path, error))
            removed.push_back(path);
        else if (error)
            failures += (failures.empty() ? "" : "; ") + path.string() + ": " + error.message();
    }
    if (!failures.empty())
        throw BackupError("Alte Sicherung nicht entfernt: " + failures);
    return removed;
}

std::string one_line(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

} // namespace

fs::path backup_folder(const fs::path& home) {
    return home / "Einsatzbelege" / "Sicherungen";
}

std::string backup_name(year_month_day day) {
    return std::string(name_prefix) + date_text(day) + std::string(name_suffix);
}

std::optional<year_month_day> backup_day(const std::string& file_name) {
    if (file_name.size() != name_prefix.size() + date_length + name_suffix.size() ||
        !file_name.starts_with(name_prefix) || !file_name.ends_with(name_suffix))
        return std::nullopt;
    return plain_day(std::string_view(file_name).substr(name_prefix.size(), date_length));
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

    const std::chrono::year_month first_month =
        std::chrono::year_month{today.year(), today.month()} - std::chrono::months{months_kept - 1};
    std::optional<std::chrono::year_month> month_kept;
    for (std::size_t i = 0; i < existing.size(); ++i) {
        const std::chrono::year_month month{existing[i].year(), existing[i].month()};
        // Ascending order: the first copy met in a month is its oldest.
        if (month >= first_month && month != month_kept) {
            keep[i] = true;
            month_kept = month;
        }
    }

    std::vector<year_month_day> remove;
    for (std::size_t i = 0; i < existing.size(); ++i)
        if (!keep[i])
            remove.push_back(existing[i]);
    return remove;
}

BackupResult daily_backup(const std::string& db_path, const fs::path& folder, year_month_day today,
                          std::chrono::milliseconds busy_timeout) {
    const fs::path target = folder / backup_name(today);
    BackupResult result;
    try {
        if (fs::exists(target))
            return result;
        const int timeout = milliseconds(busy_timeout);
        sql::Connection source(db_path, timeout, sql::OpenMode::read_only);
        // The copy reads every page once; reading them through a memory map
        // spares a page cache allocation and a read call per page. This
        // connection only reads, so the map changes nothing in the file.
        source.exec("PRAGMA mmap_size=1073741824");
        if (!holds_an_entry(source))
            return result;
        result.copy = write_copy(source, folder, today, timeout);
    } catch (const std::exception& e) {
        throw BackupError("Sicherung " + target.string() + " nicht geschrieben: " + e.what());
    }
    try {
        result.removed = prune(folder, today);
    } catch (const BackupError&) {
        throw;
    } catch (const std::exception& e) {
        throw BackupError("Alte Sicherungen in " + folder.string() + " nicht geprüft: " + e.what());
    }
    return result;
}

bool daily_backup_at_start(const std::string& db_path, const fs::path& folder, year_month_day today,
                           std::ostream& log, std::chrono::milliseconds busy_timeout) noexcept {
    std::string message;
    try {
        daily_backup(db_path, folder, today, busy_timeout);
        return true;
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "Sicherung: unbekannter Fehler";
    }
    try {
        log << "einsatzbuch: " << one_line(std::move(message)) << std::endl;
    } catch (...) {
        // Nowhere left to report to; the program goes on regardless.
    }
    return false;
}

} // namespace store
