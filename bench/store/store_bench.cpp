// list_entries beside the same SELECT written directly against the sqlite3 C
// API. Both open a connection per call, bind, step through every row and
// build the same vector of entries, so the difference is what our layer adds.
// The month views, the months list and an insert at 10,000 and 1,000,000
// entries, each beside the best bare SQL for the same work: the reads through
// the index on datum, as plain range queries that a month's strftime test
// does not narrow.
#include "bench/support/databases.h"
#include "store/datum_key.h"
#include "store/store.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

#define KEY EINSATZBUCH_DATUM_KEY
constexpr const char* list_sql = "SELECT id, datum, taetigkeit, stunden FROM arbeitseinsaetze"
                                 " ORDER BY " KEY " DESC, id DESC";
// The month filter as it was before the index: strftime over every row.
constexpr const char* list_month_sql =
    "SELECT id, datum, taetigkeit, stunden FROM arbeitseinsaetze"
    " WHERE strftime('%m', datum) = ? AND strftime('%Y', datum) = ? ORDER BY datum DESC, id DESC";
// The floor of a month view: March 2024's dates as one range of the index.
constexpr const char* indexed_month_sql =
    "SELECT id, datum, taetigkeit, stunden FROM arbeitseinsaetze"
    " WHERE " KEY " >= '2024-03' AND " KEY " < '2024-04' ORDER BY " KEY " DESC, id DESC";

using bench_support::databases;

const core::Monat march_2024{2024, 3};

void store_list(benchmark::State& state, bool month) {
    const store::Store s(databases().with_rows(static_cast<int>(state.range(0))));
    std::optional<core::Monat> filter;
    if (month)
        filter = march_2024;
    std::size_t rows = 0;
    for (auto _ : state) {
        auto entries = s.list_entries(filter);
        rows = entries.size();
        benchmark::DoNotOptimize(entries.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// The same work by hand: open, prepare, bind, step, copy each row, close.
std::vector<core::Arbeitseinsatz> raw_list(const std::string& path, const char* sql,
                                           bool bind_month) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
        throw std::runtime_error("open failed");
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (bind_month) {
        sqlite3_bind_text(stmt, 1, "03", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, "2024", -1, SQLITE_STATIC);
    }
    std::vector<core::Arbeitseinsatz> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        core::Arbeitseinsatz e;
        e.id = sqlite3_column_int64(stmt, 0);
        switch (sqlite3_column_type(stmt, 1)) {
        case SQLITE_INTEGER:
            e.datum = static_cast<std::int64_t>(sqlite3_column_int64(stmt, 1));
            break;
        case SQLITE_FLOAT:
            e.datum = sqlite3_column_double(stmt, 1);
            break;
        default:
            e.datum = std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)),
                                  static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1)));
        }
        e.taetigkeit = std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)),
                                   static_cast<std::size_t>(sqlite3_column_bytes(stmt, 2)));
        e.stunden = sqlite3_column_double(stmt, 3);
        rows.push_back(std::move(e));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

std::vector<core::Arbeitseinsatz> raw_list(const std::string& path, bool month) {
    return raw_list(path, month ? list_month_sql : list_sql, month);
}

void raw(benchmark::State& state, bool month) {
    const std::string& path = databases().with_rows(static_cast<int>(state.range(0)));
    std::size_t rows = 0;
    for (auto _ : state) {
        auto entries = raw_list(path, month);
        rows = entries.size();
        benchmark::DoNotOptimize(entries.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Store and raw calls in pairs, in alternating order, each timed by this
// thread's CPU clock. On a shared machine the two calls of a pair meet the
// same conditions, so the median of the per-pair ratios is far steadier than
// the ratio of two separately measured figures.
void paired(benchmark::State& state, bool month) {
    const std::string& path = databases().with_rows(static_cast<int>(state.range(0)));
    const store::Store s(path);
    std::optional<core::Monat> filter;
    if (month)
        filter = march_2024;
    const auto time_store = [&] {
        const double start = thread_cpu_seconds();
        auto entries = s.list_entries(filter);
        benchmark::DoNotOptimize(entries.data());
        return thread_cpu_seconds() - start;
    };
    const auto time_raw = [&] {
        const double start = thread_cpu_seconds();
        auto entries = raw_list(path, month);
        benchmark::DoNotOptimize(entries.data());
        return thread_cpu_seconds() - start;
    };
    std::vector<double> ratios;
    double store_total = 0.0;
    double raw_total = 0.0;
    bool store_first = true;
    for (auto _ : state) {
        double store_time;
        double raw_time;
        if (store_first) {
            store_time = time_store();
            raw_time = time_raw();
        } else {
            raw_time = time_raw();
            store_time = time_store();
        }
        store_first = !store_first;
        store_total += store_time;
        raw_total += raw_time;
        ratios.push_back(store_time / raw_time);
    }
    std::sort(ratios.begin(), ratios.end());
    const double pairs = static_cast<double>(ratios.size());
    state.counters["store_ms"] = store_total / pairs * 1e3;
    state.counters["raw_ms"] = raw_total / pairs * 1e3;
    state.counters["ratio"] = ratios[ratios.size() / 2];
}

// Run with --benchmark_enable_random_interleaving=true and repetitions, so
// drift on a shared machine hits store and raw runs alike.
void row_counts(benchmark::internal::Benchmark* b) {
    b->Arg(1'000)->Arg(10'000)->Arg(100'000);
}

BENCHMARK_CAPTURE(store_list, all, false)->Apply(row_counts)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(raw, all, false)->Apply(row_counts)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(store_list, month, true)->Apply(row_counts)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(raw, month, true)->Apply(row_counts)->Unit(benchmark::kMicrosecond);

// The figure to read for the layer's overhead: the "ratio" counter.
BENCHMARK_CAPTURE(paired, all, false)->Apply(row_counts)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paired, month, true)->Apply(row_counts)->Unit(benchmark::kMillisecond);

// ---- at 10,000 and 1,000,000 entries ------------------------------------------

void large(benchmark::internal::Benchmark* b) {
    b->Arg(10'000)->Arg(1'000'000);
}

// A month view as the window reads it: March 2024 (10,000 rows at 1,000,000).
void BM_month_view(benchmark::State& state) {
    const store::Store s(databases().with_rows(static_cast<int>(state.range(0))));
    std::size_t rows = 0;
    for (auto _ : state) {
        auto entries = s.list_entries(march_2024);
        rows = entries.size();
        benchmark::DoNotOptimize(entries.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// Its floor: the same rows as one range of the index, bare C API.
void BM_month_view_bare_indexed(benchmark::State& state) {
    const std::string& path = databases().with_rows(static_cast<int>(state.range(0)));
    std::size_t rows = 0;
    for (auto _ : state) {
        auto entries = raw_list(path, indexed_month_sql, false);
        rows = entries.size();
        benchmark::DoNotOptimize(entries.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// What a month view cost before the index: strftime over every row.
void BM_month_view_full_scan(benchmark::State& state) {
    const std::string& path = databases().with_rows(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto entries = raw_list(path, true);
        benchmark::DoNotOptimize(entries.data());
    }
}

// A month's statement rows, oldest first.
void BM_month_entries(benchmark::State& state) {
    const store::Store s(databases().with_rows(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        auto entries = s.month_entries(march_2024);
        benchmark::DoNotOptimize(entries.data());
    }
}

void BM_months_with_entries(benchmark::State& state) {
    const store::Store s(databases().with_rows(static_cast<int>(state.range(0))));
    std::size_t months = 0;
    for (auto _ : state) {
        auto found = s.months_with_entries();
        months = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["months"] = static_cast<double>(months);
}

// Its floor: the distinct written months by the same walk over the index
// of the short dates, which holds the dates themselves, one bare search per
// month, without asking strftime.
void BM_months_bare_indexed(benchmark::State& state) {
    const std::string& path = databases().with_rows(static_cast<int>(state.range(0)));
    std::size_t months = 0;
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT substr(datum, 1, 7) FROM arbeitseinsaetze"
                           " WHERE datum >= ? AND length(CAST(datum AS BLOB)) <= 256"
                           " ORDER BY datum LIMIT 1",
                           -1, &stmt, nullptr);
        // One read transaction for all steps, as the store takes one: no
        // lock taken and given back at each.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        std::string from;
        months = 0;
        for (;;) {
            sqlite3_bind_text(stmt, 1, from.data(), static_cast<int>(from.size()),
                              SQLITE_TRANSIENT);
            if (sqlite3_step(stmt) != SQLITE_ROW)
                break;
            from = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            sqlite3_reset(stmt);
            ++from.back();
            ++months;
        }
        sqlite3_finalize(stmt);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    state.counters["months"] = static_cast<double>(months);
}

// One save: an insert with its commit, which waits for the disk. The rows
// it adds stay; a few hundred among the 10,000 or 1,000,000 change nothing.
void BM_insert(benchmark::State& state) {
    const store::Store s(databases().with_rows(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(s.insert_entry("2024-03-15", "Training", 1.5));
}

// Its floor: the same INSERT with its transaction, bare C API.
void BM_insert_bare(benchmark::State& state) {
    const std::string& path = databases().with_rows(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(
            db, "INSERT INTO arbeitseinsaetze (datum, taetigkeit, stunden) VALUES (?,?,?)", -1,
            &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, "2024-03-15", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, "Training", -1, SQLITE_STATIC);
        sqlite3_bind_double(stmt, 3, 1.5);
        sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
}

// Whether there are entries without a valid date, as the window asks at its
// start and after every change: one step into their partial index.
void BM_has_invalid_dates(benchmark::State& state) {
    const store::Store s(databases().with_rows(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(s.has_invalid_dates());
}

// Its floor: a bare connection that steps once into the table.
void BM_open_and_one_step(benchmark::State& state) {
    const std::string& path = databases().with_rows(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT 1 FROM arbeitseinsaetze LIMIT 1", -1, &stmt, nullptr);
        benchmark::DoNotOptimize(sqlite3_step(stmt));
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
}

// What init_db pays once on a file made before the index of the entries
// without a valid date: it builds the index from every row.
void BM_invalid_dates_index_built(benchmark::State& state) {
    const std::string& path = databases().with_rows(static_cast<int>(state.range(0)));
    const store::Store s(path);
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db, "DROP INDEX arbeitseinsaetze_ungueltige_daten", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        state.ResumeTiming();
        s.init_db();
    }
}

BENCHMARK(BM_has_invalid_dates)->Apply(large)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_open_and_one_step)->Apply(large)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_invalid_dates_index_built)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_month_view)->Apply(large)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_month_view_bare_indexed)->Apply(large)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_month_view_full_scan)->Apply(large)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_month_entries)->Apply(large)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_months_with_entries)->Apply(large)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_months_bare_indexed)->Apply(large)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_insert)->Apply(large)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_insert_bare)->Apply(large)->Unit(benchmark::kMillisecond)->UseRealTime();

#undef KEY

} // namespace

BENCHMARK_MAIN();
