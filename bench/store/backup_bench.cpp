// The day's copy of the database beside its floor, a plain copy of the file
// with fsync, in the same run, at 100,000 and 1,000,000 entries; beside them
// the day's copy without its check, the other way to copy (SQLite's online
// backup in one step), the check of the copy alone next to the quick_check
// it replaced, and how long a save waits while copies run. Wall-clock time,
// since the flush waits for the disk.
#include "bench/support/databases.h"
#include "store/backup.h"
#include "store/db_check.h"
#include "store/store.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

constexpr year_month_day today = 2025y / March / 10d;

using bench_support::databases;

void fsync_file(int fd) {
    if (::fsync(fd) != 0)
        throw std::runtime_error("fsync failed");
}

// The floor: the file copied as cp copies it (copy_file_range, in the
// kernel) and flushed to disk.
void plain_copy(const std::string& from, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (in < 0 || out < 0)
        throw std::runtime_error("open failed");
    while (::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0) > 0) {
    }
    fsync_file(out);
    ::close(out);
    ::close(in);
}

// The other way: SQLite's online backup of every page in one step, into a
// file without a journal, flushed to disk.
void online_backup(const std::string& from, const fs::path& to) {
    store::sql::Connection source(from, 5000, store::sql::OpenMode::read_only);
    {
        store::sql::Connection copy(to.string(), 5000);
        copy.exec("PRAGMA journal_mode=OFF");
        copy.exec("PRAGMA synchronous=OFF");
        sqlite3_backup* backup =
            sqlite3_backup_init(copy.handle(), "main", source.handle(), "main");
        if (!backup || sqlite3_backup_step(backup, -1) != SQLITE_DONE)
            throw std::runtime_error("backup failed");
        sqlite3_backup_finish(backup);
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CLOEXEC);
    fsync_file(out);
    ::close(out);
}

int rows_of(const benchmark::State& state) {
    return static_cast<int>(state.range(0));
}

void BM_plain_copy_fsync(benchmark::State& state) {
    const std::string& db = databases().with_rows(rows_of(state));
    const fs::path target = databases().folder() / "plain.db";
    for (auto _ : state) {
        plain_copy(db, target);
        state.PauseTiming();
        fs::remove(target);
        state.ResumeTiming();
    }
    state.counters["MB"] = static_cast<double>(fs::file_size(db)) / 1e6;
}

// The day's copy as the start makes it: read in pieces under short read
// locks (the disk writing each piece meanwhile), its pages checked, flushed,
// renamed into place; and the same without the check, to see what the copy
// itself costs.
void daily_copy(benchmark::State& state, bool check) {
    const std::string& db = databases().with_rows(rows_of(state));
    const fs::path folder = databases().folder() / "Sicherungen";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(folder);
        state.ResumeTiming();
        if (!store::daily_backup(db, folder, today, {}, {.check = check}).copy) {
            state.SkipWithError("no copy written");
            break;
        }
    }
}

void BM_online_backup_fsync(benchmark::State& state) {
    const std::string& db = databases().with_rows(rows_of(state));
    const fs::path target = databases().folder() / "online.db";
    for (auto _ : state) {
        online_backup(db, target);
        state.PauseTiming();
        fs::remove(target);
        state.ResumeTiming();
    }
}

// The check of the copy alone, on a copy in the page cache: the one the day's
// copy runs (its pages walked in memory) ...
void BM_copy_check(benchmark::State& state) {
    const std::string& db = databases().with_rows(rows_of(state));
    const fs::path target = databases().folder() / "checked.db";
    plain_copy(db, target);
    const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    for (auto _ : state)
        if (store::db_check::check_file(fd, target.string(), 5000))
            state.SkipWithError("check failed");
    ::close(fd);
    fs::remove(target);
}

// ... and SQLite's PRAGMA quick_check, which it ran before.
void BM_quick_check(benchmark::State& state) {
    const std::string& db = databases().with_rows(rows_of(state));
    const fs::path target = databases().folder() / "checked.db";
    plain_copy(db, target);
    for (auto _ : state) {
        store::sql::Connection copy(target.string(), 5000, store::sql::OpenMode::read_only);
        copy.exec("PRAGMA mmap_size=1073741824");
        store::sql::Statement check(copy, "PRAGMA quick_check");
        if (!check.step() || check.column_text(0) != "ok")
            state.SkipWithError("quick_check failed");
    }
    fs::remove(target);
}

// One save (an entry inserted and committed, as the store does it) while
// day's copies run one after another on another thread, beside the same
// save without them: "max_ms" is the longest a save took.
void save_while(benchmark::State& state, bool copying) {
    const std::string& db = databases().with_rows(rows_of(state));
    const fs::path folder = databases().folder() / "Sicherungen-laufend";
    std::atomic<bool> running = copying;
    std::atomic<int> copies = 0;
    std::thread copier([&] {
        while (running) {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
            store::daily_backup(db, folder, today);
            ++copies;
        }
    });
    const store::Store s(db);
    double longest = 0;
    for (auto _ : state) {
        const auto start = steady_clock::now();
        s.insert_entry("2025-03-10", "Speichern während der Sicherung", 1.0);
        longest =
            std::max(longest, duration<double, std::milli>(steady_clock::now() - start).count());
    }
    running = false;
    copier.join();
    state.counters["max_ms"] = longest;
    state.counters["copies"] = copies.load();
}

void BM_save(benchmark::State& state) {
    save_while(state, false);
}
void BM_save_while_copying(benchmark::State& state) {
    save_while(state, true);
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_plain_copy_fsync)->Apply(sizes);
BENCHMARK_CAPTURE(daily_copy, checked, true)->Apply(sizes);
BENCHMARK_CAPTURE(daily_copy, unchecked, false)->Apply(sizes);
BENCHMARK(BM_online_backup_fsync)->Apply(sizes);
BENCHMARK(BM_copy_check)->Apply(sizes);
BENCHMARK(BM_quick_check)->Apply(sizes);
BENCHMARK(BM_save)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_save_while_copying)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
