// Start-up to the first painted window: whole runs of the startup probe
// with the real window on a database with a profile and a month of entries,
// beside a bare QMainWindow and one with a line of text, in the same run.
// On databases of 100,000 and 1,000,000 entries, the first start of a day
// (which makes the day's copy of the database once the window is shown)
// beside a later start of that day: to the first paint, where the copy must
// cost nothing, and, at 1,000,000 entries, to the program's end when the
// window is closed at its first paint, which waits for the copy: there the
// difference is what the copy costs.
// Each probe runs in a folder of its own with a home folder of its own.
#include "store/sqlite.h"
#include "store/store.h"

#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// A working folder with its database and a home folder for the probe.
struct Place {
    QString work;
    QString home;
    QString backups() const { return home + "/Einsatzbelege/Sicherungen"; }
};

QTemporaryDir& root() {
    static QTemporaryDir dir;
    return dir;
}

// A database with a profile and `rows` entries: 20 in the current month (the
// list at start), the others spread over the 100 months from January 2016.
Place place(const char* name, int rows) {
    const Place p{root().filePath(name), root().filePath(name) + "/home"};
    QDir().mkpath(p.home);
    const store::Store db((p.work + "/" + store::DB_NAME).toStdString());
    db.init_db();
    db.save_profile("Erika Muster", "TSV Beispiel");
    // One INSERT of generated rows through the store's SQLite layer.
    store::sql::Connection connection(db.path(), 0);
    store::sql::Statement insert(
        connection,
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) "
        "INSERT INTO arbeitseinsaetze (datum, taetigkeit, stunden) "
        "SELECT printf('%s-%02d', ?, i % 28 + 1), 'Training Jugendmannschaft', 1.5 FROM n "
        "WHERE i < 20 UNION ALL "
        "SELECT printf('%04d-%02d-%02d', 2016 + i % 100 / 12, i % 100 % 12 + 1, i % 28 + 1), "
        "'Training Jugendmannschaft', 1.5 FROM n WHERE i >= 20");
    insert.bind(1, std::int64_t{rows});
    insert.bind(2, QDate::currentDate().toString(QStringLiteral("yyyy-MM")).toStdString());
    insert.run();
    return p;
}

const Place& small() {
    static const Place p = place("klein", 20);
    return p;
}

const Place& large() {
    static const Place p = place("gross", 100'000);
    return p;
}

const Place& million() {
    static const Place p = place("million", 1'000'000);
    return p;
}

// Runs the probe once in `where`, with HOME pointing to its home folder.
bool run_once(const char* mode, const Place& where) {
    char probe[] = STARTUP_PROBE;
    char* argv[] = {probe, const_cast<char*>(mode), nullptr};
    std::vector<std::string> variables;
    for (char** v = environ; *v; ++v)
        if (std::string_view(*v).substr(0, 5) != "HOME=")
            variables.emplace_back(*v);
    variables.push_back("HOME=" + where.home.toStdString());
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string work = where.work.toStdString();
    posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, probe, &actions, nullptr, argv, envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return started && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

void run_probe(benchmark::State& state, const char* mode, const Place& where,
               bool first_of_day = false) {
    for (auto _ : state) {
        if (first_of_day) {
            state.PauseTiming();
            QDir(where.backups()).removeRecursively();
            state.ResumeTiming();
        }
        if (!run_once(mode, where)) {
            state.SkipWithError("the probe failed");
            return;
        }
    }
}

void BM_startup_bare_window(benchmark::State& state) {
    run_probe(state, "bare", small());
}
void BM_startup_text_window(benchmark::State& state) {
    run_probe(state, "text", small());
}
void BM_startup_einsatzbuch(benchmark::State& state) {
    run_probe(state, "app", small());
}
void BM_startup_100000_later_start(benchmark::State& state) {
    run_once("app-closed", large()); // the day's copy is in place from here on
    run_probe(state, "app", large());
}
void BM_startup_1000000_later_start(benchmark::State& state) {
    run_once("app-closed", million()); // the day's copy and the indexes are in place from here on
    run_probe(state, "app", million());
}
void BM_startup_100000_first_start(benchmark::State& state) {
    run_probe(state, "app", large(), true);
}
void BM_startup_1000000_first_start(benchmark::State& state) {
    run_probe(state, "app", million(), true);
}
void BM_startup_1000000_later_start_to_end(benchmark::State& state) {
    run_once("app-closed", million()); // today's copy is in place from here on
    run_probe(state, "app-closed", million());
}
void BM_startup_1000000_first_start_to_end(benchmark::State& state) {
    run_probe(state, "app-closed", million(), true);
}

BENCHMARK(BM_startup_bare_window)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_startup_text_window)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_startup_einsatzbuch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_startup_100000_later_start)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);
BENCHMARK(BM_startup_1000000_later_start)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);
BENCHMARK(BM_startup_100000_first_start)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);
BENCHMARK(BM_startup_1000000_first_start)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);
BENCHMARK(BM_startup_1000000_later_start_to_end)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);
BENCHMARK(BM_startup_1000000_first_start_to_end)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
