// The day's copy of the database beside its floor, a plain copy of the file
// under a read lock, checked as the day's copy is, flushed and renamed, in
// the same run, at 100,000 and 1,000,000 entries; beside them a plain copy
// with fsync alone (the floor of the copy without its check), the copy
// without its check, the same copy at other step sizes (with the
// longest step, the longest a save can wait for the copy), the copy in one
// step, and how long a save waits while copies run. Wall-clock time, since
// the flush waits for the disk.
#include "backup/daily.h"
#include "bench/support/databases.h"
#include "store/sqlite.h"
#include "store/store.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <time.h>
#include <utility>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

constexpr year_month_day today = 2025y / March / 10d;

using bench_support::databases;

// The floor: the file copied as cp copies it (copy_file_range, in the
// kernel) and flushed to disk.
void plain_copy(const std::string& from, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (in < 0 || out < 0)
        throw std::runtime_error("open failed");
    while (::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0) > 0) {
    }
    if (::fsync(out) != 0)
        throw std::runtime_error("fsync failed");
    ::close(out);
    ::close(in);
}

double milliseconds_now(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void BM_plain_copy_fsync(benchmark::State& state) {
    const std::string& db = databases().with_rows(static_cast<int>(state.range(0)));
    const fs::path target = databases().folder() / "plain.db";
    for (auto _ : state) {
        plain_copy(db, target);
        state.PauseTiming();
        fs::remove(target);
        state.ResumeTiming();
    }
    state.counters["MB"] = static_cast<double>(fs::file_size(db)) / 1e6;
}

// The floor of the checked copy, which gives what the day's copy gives: one
// committed state of the database (the file copied under a read lock, as
// cp copies it), put through the same PRAGMA quick_check, flushed and renamed
// into place.
void BM_plain_copy_checked(benchmark::State& state) {
    const std::string& db = databases().with_rows(static_cast<int>(state.range(0)));
    const fs::path partial = databases().folder() / "plain-checked.db.partial";
    const fs::path target = databases().folder() / "plain-checked.db";
    for (auto _ : state) {
        {
            store::sql::Connection source(db, 5000, store::sql::OpenMode::read_only);
            store::sql::Transaction read_lock(source);
            store::sql::Statement first_page(source, "SELECT 1 FROM sqlite_schema LIMIT 1");
            first_page.step();
            const int in = ::open(db.c_str(), O_RDONLY | O_CLOEXEC);
            const int out = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (in < 0 || out < 0)
                throw std::runtime_error("open failed");
            while (::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0) > 0) {
            }
            ::close(in);
            read_lock.commit();
            {
                store::sql::Connection copy(partial.string(), 5000);
                store::sql::Statement check(copy, "PRAGMA quick_check(1)");
                if (!check.step() || check.column_text(0) != "ok") {
                    state.SkipWithError("the copy is not ok");
                    break;
                }
            }
            if (::fsync(out) != 0)
                throw std::runtime_error("fsync failed");
            ::close(out);
            fs::rename(partial, target);
        }
        state.PauseTiming();
        fs::remove(target);
        state.ResumeTiming();
    }
}

// The day's copy as the start makes it: SQLite's backup in steps of
// range(1) pages (-1: one step), checked or not, flushed, renamed into
// place. "longest_step_ms" is the longest time between two steps' ends
// after the first, "longest_step_cpu_ms" the most processor time one took
// (which a loaded machine does not stretch).
void daily_copy(benchmark::State& state, bool check) {
    const std::string& db = databases().with_rows(static_cast<int>(state.range(0)));
    const fs::path folder = databases().folder() / "Sicherungen";
    double longest = 0;
    double longest_cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(folder);
        state.ResumeTiming();
        std::optional<std::pair<double, double>> step_began; // wall and processor, in ms
        const store::CopyOptions options{
            .pages_per_step = static_cast<int>(state.range(1)), .check = check, .after_step = [&] {
                const std::pair now{milliseconds_now(CLOCK_MONOTONIC),
                                    milliseconds_now(CLOCK_THREAD_CPUTIME_ID)};
                if (step_began) {
                    longest = std::max(longest, now.first - step_began->first);
                    longest_cpu = std::max(longest_cpu, now.second - step_began->second);
                }
                step_began = now;
            }};
        if (!backup::daily_backup(db, folder, today, {}, options).copy) {
            state.SkipWithError("no copy written");
            break;
        }
    }
    state.counters["longest_step_ms"] = longest;
    state.counters["longest_step_cpu_ms"] = longest_cpu;
}

// One save (an entry inserted and committed, as the store does it) while
// day's copies run one after another on another thread, beside the same
// save without them: "max_ms" is the longest a save took.
void save_while(benchmark::State& state, bool copying) {
    const std::string& db = databases().with_rows(static_cast<int>(state.range(0)));
    const fs::path folder = databases().folder() / "Sicherungen-laufend";
    std::atomic<bool> running = copying;
    std::atomic<int> copies = 0;
    std::thread copier([&] {
        while (running) {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
            backup::daily_backup(db, folder, today);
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

void steps(benchmark::internal::Benchmark* b) {
    b->ArgNames({"entries", "pages"})->Unit(benchmark::kMillisecond)->UseRealTime();
    b->Args({100'000, 256});
    for (const int pages : {64, 256, 1024, -1})
        b->Args({1'000'000, pages});
}

BENCHMARK(BM_plain_copy_fsync)->Apply(sizes);
BENCHMARK(BM_plain_copy_checked)->Apply(sizes);
BENCHMARK_CAPTURE(daily_copy, checked, true)->Apply(steps);
BENCHMARK_CAPTURE(daily_copy, unchecked, false)->Args({1'000'000, 256})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_save)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_save_while_copying)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
