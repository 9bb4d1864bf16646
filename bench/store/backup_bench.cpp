// What the daily copy adds to a start: the first start of a day copies the
// whole database (and flushes the copy to disk); every later start of that
// day only finds the day's copy in place. Wall-clock time, since the flush
// waits for the disk.
#include "backup.h"
#include "store.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

constexpr year_month_day today = 2025y / March / 10d;

// A folder with databases of a given number of entries, spread over the 100
// months from January 2016 to April 2024; made once, removed at exit.
class Databases {
public:
    Databases() {
        std::string pattern = (fs::temp_directory_path() / "einsatzbuch-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
    }
    ~Databases() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    const fs::path& folder() const { return folder_; }

    const std::string& with_rows(int rows) {
        auto found = paths_.find(rows);
        if (found != paths_.end())
            return found->second;
        const std::string path = (folder_ / ("rows" + std::to_string(rows) + ".db")).string();
        const store::Store s(path);
        s.init_db();
        s.save_profile("Erika Muster", "TSV Beispiel");
        store::sql::Connection db(path, 0);
        store::sql::Statement insert(
            db,
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) "
            "INSERT INTO arbeitseinsaetze (datum, taetigkeit, stunden) "
            "SELECT printf('%04d-%02d-%02d', 2016 + i % 100 / 12, i % 100 % 12 + 1, i % 28 + 1), "
            "'Training Jugendmannschaft ' || (i % 7), 0.25 * (i % 16) FROM n");
        insert.bind(1, std::int64_t{rows});
        insert.run();
        return paths_.emplace(rows, path).first->second;
    }

private:
    fs::path folder_;
    std::map<int, std::string> paths_;
};

Databases& databases() {
    static Databases all;
    return all;
}

// The first start of the day: the full copy, into a folder that already holds
// 40 older copies, of which the keep rule removes some after the copy.
void BM_backup_first_start(benchmark::State& state) {
    const std::string& db = databases().with_rows(static_cast<int>(state.range(0)));
    const fs::path folder = databases().folder() / "Sicherungen";
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (sys_days d = sys_days(today) - days(40); d < sys_days(today); d += days(1))
            std::ofstream(folder / store::backup_name(year_month_day(d))) << "alt";
        state.ResumeTiming();

        const auto result = store::daily_backup(db, folder, today);

        state.PauseTiming();
        if (!result.copy) {
            state.SkipWithError("no copy written");
            break;
        }
        bytes = fs::file_size(*result.copy);
        state.ResumeTiming();
    }
    state.counters["copy_MB"] = static_cast<double>(bytes) / 1e6;
}

// Every later start of the day: today's copy is there, nothing is opened.
void BM_backup_later_start(benchmark::State& state) {
    const std::string& db = databases().with_rows(static_cast<int>(state.range(0)));
    const fs::path folder = databases().folder() / "Sicherungen";
    fs::remove_all(folder);
    store::daily_backup(db, folder, today);
    for (auto _ : state)
        benchmark::DoNotOptimize(store::daily_backup(db, folder, today));
}

// A start on a database without entries: the one-row query, no copy.
void BM_backup_empty_database(benchmark::State& state) {
    const std::string db = (databases().folder() / "leer.db").string();
    store::Store(db).init_db();
    const fs::path folder = databases().folder() / "Sicherungen-leer";
    for (auto _ : state)
        benchmark::DoNotOptimize(store::daily_backup(db, folder, today));
}

BENCHMARK(BM_backup_first_start)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_backup_later_start)->Arg(100'000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_backup_empty_database)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
