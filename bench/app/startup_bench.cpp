// Start-up to the first painted window: whole runs of the startup probe
// with the real window on a database with a profile and a month of entries,
// beside a bare QMainWindow and one with a line of text, in the same run.
#include "store.h"

#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

void run_probe(benchmark::State& state, const char* mode) {
    char probe[] = STARTUP_PROBE;
    char* argv[] = {probe, const_cast<char*>(mode), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, probe, nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start the probe");
            return;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the probe failed");
            return;
        }
    }
}

void BM_startup_bare_window(benchmark::State& state) {
    run_probe(state, "bare");
}
void BM_startup_text_window(benchmark::State& state) {
    run_probe(state, "text");
}
void BM_startup_einsatzbuch(benchmark::State& state) {
    run_probe(state, "app");
}

BENCHMARK(BM_startup_bare_window)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_startup_text_window)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_startup_einsatzbuch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path()); // the probe's database lives here
    store::init_db();
    store::save_profile("Erika Muster", "TSV Beispiel");
    const QDate today = QDate::currentDate();
    for (int day = 1; day <= 20; ++day)
        store::insert_entry(QDate(today.year(), today.month(), std::min(day, 28))
                                .toString(Qt::ISODate)
                                .toStdString(),
                            "Training", 1.5);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
