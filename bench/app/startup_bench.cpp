// Start-up to the first frame of the window: whole runs of the startup probe
// with the real window on a database with a profile and a month of entries,
// beside a bare QMainWindow and one with a line of text, in the same run.
// On databases of 100,000 and 1,000,000 entries, the first start of a day
// (which makes the day's copy of the database a moment after the window is
// painted) beside a later start of that day, which finds today's copy in
// place: to the first frame, where the copy must cost nothing, and, at
// 1,000,000 entries, to the program's end when the window is closed at its
// first frame, before the copy begins or as it does: there the difference is
// what the copy costs the end.
// Each probe runs in a folder of its own with a home folder of its own; the
// small one is "klein" below the folder STARTUP_PLACES names, where set.
#include "backup/daily.h"
#include "bench/support/databases.h"
#include "store/store.h"

#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <optional>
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

// The folder of the places: STARTUP_PLACES where it is set (kept, so that
// scripts/bench.sh can start the probe there from outside too), else a
// temporary folder of this run.
QDir root() {
    static std::optional<QTemporaryDir> temporary;
    static const QString path = [] {
        if (qEnvironmentVariableIsSet("STARTUP_PLACES"))
            return qEnvironmentVariable("STARTUP_PLACES");
        temporary.emplace();
        return temporary->path();
    }();
    return QDir(path);
}

// A database with a profile and `rows` entries: 20 in the current month (the
// list at start), the others spread over the 100 months from January 2016.
Place place(const char* name, int rows) {
    const Place p{root().filePath(name), root().filePath(name) + "/home"};
    QDir().mkpath(p.home);
    const store::Store db((p.work + "/" + store::DB_NAME).toStdString());
    db.init_db();
    db.save_profile("Erika Muster", "TSV Beispiel");
    const std::string month =
        QDate::currentDate().toString(QStringLiteral("yyyy-MM")).toStdString();
    for (int day = 1; day <= 20; ++day)
        db.insert_entry(month + (day < 10 ? "-0" : "-") + std::to_string(day),
                        "Training Jugendmannschaft", 1.5);
    bench_support::add_entries(db.path(), rows - 20, 20);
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

// Today's copy of the database in `where`, where the day's first start puts
// it once the copy has run to its end: from then on a start is a later start
// of the day. (A probe closed at its first frame stops the copy, which the
// next start then makes again.)
void make_todays_copy(const Place& where) {
    namespace fs = std::filesystem;
    const fs::path database =
        fs::weakly_canonical(fs::path((where.work + "/" + store::DB_NAME).toStdString()));
    const QDate today = QDate::currentDate();
    const auto day = std::chrono::year{today.year()} /
                     std::chrono::month{static_cast<unsigned>(today.month())} /
                     std::chrono::day{static_cast<unsigned>(today.day())};
    backup::daily_backup(database.native(),
                         fs::path(where.backups().toStdString()) /
                             backup::backup_folder_name(database),
                         day);
}

// A later start of the day in `where`: one start first (it makes the
// indexes), then today's copy.
void later_of_the_day(const Place& where) {
    run_once("app-closed", where);
    make_todays_copy(where);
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
    later_of_the_day(large());
    run_probe(state, "app", large());
}
void BM_startup_1000000_later_start(benchmark::State& state) {
    later_of_the_day(million());
    run_probe(state, "app", million());
}
void BM_startup_100000_first_start(benchmark::State& state) {
    run_probe(state, "app", large(), true);
}
void BM_startup_1000000_first_start(benchmark::State& state) {
    run_probe(state, "app", million(), true);
}
void BM_startup_1000000_later_start_to_end(benchmark::State& state) {
    later_of_the_day(million());
    run_probe(state, "app-closed", million());
}
void BM_startup_1000000_first_start_to_end(benchmark::State& state) {
    run_probe(state, "app-closed", million(), true);
}

// Whole runs of a program: wall-clock time, a few seconds of them each.
void whole_runs(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
}

BENCHMARK(BM_startup_bare_window)->Apply(whole_runs);
BENCHMARK(BM_startup_text_window)->Apply(whole_runs);
BENCHMARK(BM_startup_einsatzbuch)->Apply(whole_runs);
BENCHMARK(BM_startup_100000_later_start)->Apply(whole_runs);
BENCHMARK(BM_startup_1000000_later_start)->Apply(whole_runs);
BENCHMARK(BM_startup_100000_first_start)->Apply(whole_runs);
BENCHMARK(BM_startup_1000000_first_start)->Apply(whole_runs);
BENCHMARK(BM_startup_1000000_later_start_to_end)->Apply(whole_runs);
BENCHMARK(BM_startup_1000000_first_start_to_end)->Apply(whole_runs);

} // namespace

int main(int argc, char** argv) {
    // Under X11 (QT_QPA_PLATFORM=xcb and DISPLAY, as scripts/bench.sh runs
    // it under Xvfb) each probe ends with its first frame on the X server;
    // offscreen, with its first paint in memory.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::AddCustomContext("platform", std::getenv("QT_QPA_PLATFORM"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
