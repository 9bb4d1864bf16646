#include "store/copy.h"
#include "store/rows.h"

#include "store/sqlite.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <sqlite3.h>
#include <thread>
#include <utility>

namespace store {
namespace {

// Fresh starts of a copy (commits by others between its steps) after which
// a copy of a file in WAL mode takes the rest in one step, so that it ends
// whatever the saves do: there a reader blocks no writer. In rollback mode
// each step blocks the saves, so the copy only ever takes small steps, and
// after each fresh start it waits a little longer for the commits to pause.
constexpr int fresh_starts_before_one_step = 3;
constexpr std::chrono::milliseconds pause_per_fresh_start{50};
constexpr int longest_pause_in_fresh_starts = 20;

// Waits `wait`, or less when `stop` is requested meanwhile.
void pause(std::chrono::milliseconds wait, const std::stop_token& stop) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    woken.wait_for(lock, stop, wait, [] { return false; });
}

// SQLite's busy timeout, which also gives up at once when the copy is to stop.
struct BusyWait {
    std::chrono::milliseconds timeout;
    std::stop_token stop;
    std::chrono::steady_clock::time_point since{};

    static int retry(void* self, int count) {
        auto& wait = *static_cast<BusyWait*>(self);
        const auto now = std::chrono::steady_clock::now();
        if (count == 0)
            wait.since = now;
        if (wait.stop.stop_requested() || now - wait.since >= wait.timeout)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(count + 1, 10)));
        return 1;
    }
};

class Backup {
public:
    Backup(sql::Connection& target, sql::Connection& source)
        : target_(target),
          backup_(sqlite3_backup_init(target.handle(), "main", source.handle(), "main")) {
        if (!backup_)
            target.fail(sqlite3_errcode(target.handle()));
    }
    ~Backup() { sqlite3_backup_finish(backup_); }
    Backup(const Backup&) = delete;
    Backup& operator=(const Backup&) = delete;

    // False once every page is copied.
    bool step(int pages) {
        const int rc = sqlite3_backup_step(backup_, pages);
        if (rc == SQLITE_DONE)
            return false;
        if (rc != SQLITE_OK)
            throw sql::error_of(rc, std::string("Kopie der Datenbank: ") + sqlite3_errstr(rc));
        return true;
    }
    int remaining() const { return sqlite3_backup_remaining(backup_); }
    void finish() {
        const int rc = sqlite3_backup_finish(std::exchange(backup_, nullptr));
        if (rc != SQLITE_OK)
            target_.fail(rc);
    }

private:
    sql::Connection& target_;
    sqlite3_backup* backup_;
};

// Whether two columns hold the same value with the same storage class.
bool same_value(const sql::Statement& a, const sql::Statement& b, int column) {
    const int type = a.column_type(column);
    if (type != b.column_type(column))
        return false;
    switch (type) {
    case SQLITE_NULL:
        return true;
    case SQLITE_INTEGER:
        return a.column_int64(column) == b.column_int64(column);
    case SQLITE_FLOAT:
        return std::bit_cast<std::uint64_t>(a.column_double(column)) ==
               std::bit_cast<std::uint64_t>(b.column_double(column));
    default: // TEXT or BLOB: the same bytes
        return a.column_view(column) == b.column_view(column);
    }
}

constexpr const char* entries_by_id =
    "SELECT id, datum, taetigkeit, stunden FROM arbeitseinsaetze ORDER BY id";

} // namespace

Copied copy_database(const std::string& source_path, const std::string& target_path,
                     const CopyOptions& options) {
    if (options.stop.stop_requested())
        return Copied::stopped;
    sql::Connection source(source_path, 0, sql::OpenMode::read_only);
    source.read_through_map();
    BusyWait wait{options.busy_timeout, options.stop};
    sqlite3_busy_handler(source.handle(), &BusyWait::retry, &wait);
    sql::Connection target(target_path, sql::busy_timeout_ms(options.busy_timeout));
    // No one else opens the copy before it is complete: no journal, and no
    // flush of SQLite's own.
    target.exec("PRAGMA journal_mode=OFF");
    target.exec("PRAGMA synchronous=OFF");
    bool wal = false;
    {
        sql::Statement mode(source, "PRAGMA journal_mode");
        wal = mode.step() && mode.column_text(0) == "wal";
    }
    {
        Backup backup(target, source);
        int fresh_starts = 0;
        int remaining = INT_MAX;
        for (;;) {
            if (options.stop.stop_requested())
                return Copied::stopped;
            if (!backup.step(wal && fresh_starts >= fresh_starts_before_one_step
                                 ? -1
                                 : options.pages_per_step))
                break;
            // A fresh start copies the first pages again: no fewer are left.
            if (backup.remaining() >= remaining) {
                ++fresh_starts;
                if (!wal)
                    pause(std::min(fresh_starts, longest_pause_in_fresh_starts) *
                              pause_per_fresh_start,
                          options.stop);
            }
            remaining = backup.remaining();
            if (options.after_step)
                options.after_step();
        }
        backup.finish();
    }
    // The first page of a source in WAL mode says so, and the copy's would
    // open a -wal and a -shm file beside it: the copy is put into rollback
    // mode, which takes both away again.
    target.exec("PRAGMA journal_mode=DELETE");
    if (!options.check)
        return Copied::complete;
    target.read_through_map(); // the check reads every page once
    sqlite3_progress_handler(
        target.handle(), 1000,
        [](void* stop) { return static_cast<const std::stop_token*>(stop)->stop_requested() ? 1 : 0; },
        const_cast<void*>(static_cast<const void*>(&options.stop)));
    try {
        sql::Statement check(target, "PRAGMA quick_check(1)");
        if (!check.step() || check.column_text(0) != "ok")
            throw Error(Error::Kind::damaged,
                        "Die Datenbank ist beschädigt: " + check.column_text(0));
    } catch (const Error&) {
        if (options.stop.stop_requested()) // the check was interrupted
            return Copied::stopped;
        throw;
    }
    return Copied::complete;
}

bool holds_entries(const std::string& path, std::chrono::milliseconds busy_timeout) {
    sql::Connection db(path, sql::busy_timeout_ms(busy_timeout), sql::OpenMode::read_only);
    sql::Statement stmt(db, "SELECT 1 FROM arbeitseinsaetze LIMIT 1");
    return stmt.step();
}

std::optional<Comparison> compare_entries(const std::string& copy, const std::string& now,
                                          std::chrono::milliseconds busy_timeout,
                                          std::stop_token stop) {
    const int timeout = sql::busy_timeout_ms(busy_timeout);
    sql::Connection copy_db(copy, timeout, sql::OpenMode::read_only);
    sql::Connection now_db(now, timeout, sql::OpenMode::read_only);
    sql::Statement theirs(copy_db, entries_by_id);
    sql::Statement ours(now_db, entries_by_id);
    Comparison result;
    bool in_copy = theirs.step();
    bool in_now = ours.step();
    for (std::int64_t row = 0; in_copy || in_now; ++row) {
        if (row % 4096 == 0 && stop.stop_requested())
            return std::nullopt;
        const std::int64_t copy_id = in_copy ? theirs.column_int64(0) : INT64_MAX;
        const std::int64_t now_id = in_now ? ours.column_int64(0) : INT64_MAX;
        if (in_copy && copy_id <= now_id) {
            ++result.entries;
            // Hours as the list counts them: odd values never make the sum NaN.
            const int type = theirs.column_type(3);
            const bool text = type == SQLITE_TEXT;
            result.hours.add(counted_hours(type, text ? 0.0 : theirs.column_double(3),
                                           text ? theirs.column_view(3) : std::string_view())
                                 .value);
        }
        if (copy_id < now_id) {
            ++result.more;
        } else if (now_id < copy_id) {
            ++result.fewer;
        } else if (!same_value(theirs, ours, 1) || !same_value(theirs, ours, 2) ||
                   !same_value(theirs, ours, 3)) {
            ++result.changed;
        }
        if (copy_id <= now_id)
            in_copy = theirs.step();
        if (now_id <= copy_id)
            in_now = ours.step();
    }
    return result;
}

std::int64_t restore_entries(const std::string& live, const std::string& copy,
                             std::chrono::milliseconds busy_timeout) {
    // Opened read-only first, so that a copy that is gone is a failure and
    // ATTACH does not make an empty one.
    { sql::Connection exists(copy, 0, sql::OpenMode::read_only); }
    sql::Connection db(live, sql::busy_timeout_ms(busy_timeout));
    {
        sql::Statement attach(db, "ATTACH DATABASE ? AS kopie");
        attach.bind(1, copy);
        attach.run();
    }
    sql::Transaction transaction(db, sql::Transaction::Begin::immediate);
    db.exec("DELETE FROM main.arbeitseinsaetze");
    // AUTOINCREMENT's counter only grows: ids given out since the copy are
    // not given out again.
    db.exec("INSERT INTO main.arbeitseinsaetze (id, datum, taetigkeit, stunden) "
            "SELECT id, datum, taetigkeit, stunden FROM kopie.arbeitseinsaetze");
    const std::int64_t restored = db.changes();
    transaction.commit();
    return restored;
}

} // namespace store
