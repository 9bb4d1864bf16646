// The list's rebuild under "Alle anzeigen" beside the bare store read it
// makes, on databases of growing size. The window is shown (offscreen unless
// QT_QPA_PLATFORM says otherwise) and each rebuild is painted before the
// next one.
#include "app/app.h"
#include "app/entry_model.h"
#include "app/period.h"
#include "store/sqlite.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <malloc.h>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {

struct NoDialogs : app::Dialogs {
    std::optional<QString> ask_text(QWidget*, const QString&, const QString&) override {
        return std::nullopt;
    }
    void show_error(QWidget*, const QString&, const QString&) override {}
    bool ask_yes_no(QWidget*, const QString&, const QString&, const QString&) override {
        return false;
    }
    void show_info(QWidget*, const QString&, const QString&) override {}
};

struct FixedClock : app::Clock {
    QDate today() const override { return QDate(2025, 3, 15); }
};

// A database with `count` entries spread over five years.
class Database {
public:
    explicit Database(int count) : path_(dir_.filePath("bench.db").toStdString()) {
        const store::Store db(path_);
        db.init_db();
        db.save_profile("Erika Muster", "TSV Beispiel");
        // Through the store's own layer, so that a failed insert stops the
        // benchmark instead of timing a smaller database.
        store::sql::Connection connection(path_, 5000);
        store::sql::Transaction tx(connection);
        const QDate first(2021, 1, 1);
        for (int i = 0; i < count; ++i) {
            store::sql::Statement insert(
                connection, "INSERT INTO arbeitseinsaetze (datum, taetigkeit, stunden) "
                            "VALUES (?,?,?)");
            insert.bind(1, first.addDays(i % 1826).toString(Qt::ISODate).toStdString());
            insert.bind(2, std::string_view("Training der Jugendmannschaft"));
            insert.bind(3, 0.25 * (1 + i % 16));
            insert.run();
        }
        tx.commit();
    }
    const std::string& path() const { return path_; }

private:
    QTemporaryDir dir_;
    std::string path_;
};

Database& database(int count) {
    static std::map<int, std::unique_ptr<Database>> made;
    auto& slot = made[count];
    if (!slot)
        slot = std::make_unique<Database>(count);
    return *slot;
}

void BM_list_entries(benchmark::State& state) {
    const store::Store db(database(static_cast<int>(state.range(0))).path());
    // Like the list's model, hold the previous result until the next one is
    // read, so that both pay the same for allocating and freeing.
    std::vector<store::Arbeitseinsatz> held;
    for (auto _ : state) {
        std::vector<store::Arbeitseinsatz> rows = db.list_entries();
        held.swap(rows);
        benchmark::DoNotOptimize(held.data());
    }
}

long minor_faults() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Page faults per iteration: on this kind of machine each costs microseconds,
// and the heap's state decides how many a run takes.
struct FaultCounter {
    benchmark::State& state;
    long start = minor_faults();
    ~FaultCounter() {
        if (state.iterations() > 0)
            state.counters["faults"] = static_cast<double>(minor_faults() - start) /
                                       static_cast<double>(state.iterations());
    }
};

// Heap bytes in use: the small blocks and the mapped ones.
std::size_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The floor: the same SELECT through the bare sqlite3 C API on the same
// database, every column of every row read once, nothing kept. `flags` adds
// to the open flags: the store opens its connections with SQLITE_OPEN_NOMUTEX.
void bare_sql_fetch(benchmark::State& state, int flags) {
    const std::string& path = database(static_cast<int>(state.range(0))).path();
    const FaultCounter faults{state};
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | flags, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT id, datum, taetigkeit, stunden FROM arbeitseinsaetze "
                           "ORDER BY datum DESC",
                           -1, &stmt, nullptr);
        std::size_t bytes = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int64(stmt, 0));
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 1));
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 2));
            benchmark::DoNotOptimize(sqlite3_column_double(stmt, 3));
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, 2));
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_bare_sql_fetch(benchmark::State& state) {
    bare_sql_fetch(state, 0);
}

void BM_bare_sql_fetch_nomutex(benchmark::State& state) {
    bare_sql_fetch(state, SQLITE_OPEN_NOMUTEX);
}

void BM_refresh_table(benchmark::State& state) {
    app::App window(app::Environment{
        std::make_unique<NoDialogs>(), std::make_unique<FixedClock>(),
        store::Store(database(static_cast<int>(state.range(0))).path()), QString()});
    window.findChild<QComboBox*>("period")->setCurrentText(app::alle_anzeigen);
    window.show();
    QCoreApplication::processEvents();
    {
        const FaultCounter faults{state};
        for (auto _ : state) {
            window.refresh_table();
            QCoreApplication::processEvents(); // the repaint of the visible rows
        }
    }
    // What the listed entries hold: the heap with the full list shown, less
    // the heap with the same window showing an empty list.
    const std::size_t listed = heap_in_use();
    const int rows = window.entries().rowCount();
    window.entries().clear(); // the list emptied
    QCoreApplication::processEvents();
    const std::size_t empty = heap_in_use();
    if (rows > 0 && listed > empty)
        state.counters["bytes_per_entry"] = static_cast<double>(listed - empty) / rows;
}

BENCHMARK(BM_bare_sql_fetch)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bare_sql_fetch_nomutex)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_list_entries)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_refresh_table)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
