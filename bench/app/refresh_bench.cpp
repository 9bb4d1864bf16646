// The list at 10,000 to 1,000,000 entries, each measure beside its floor in
// the same run: the month's and the year's refresh beside the bare indexed
// query of the same rows; "Alle anzeigen" (first page and the exact total)
// beside the bare first page and sum; a save in either view beside the bare
// insert of the entry that hands its stored row back (all that the program
// reads after a save); scrolling the whole list to its end beside the bare
// ordered scan. Beside the program itself: painting rows with a 10 MB
// activity beside rows with a short one, a save and a refresh of "Alle
// anzeigen" beside a 10 MB date against the same beside a 10 MB activity, typing while the day's
// copy runs beside typing without, and the month view switched with a screen reader's listener on
// the accessibility bus beside the same without one. The bare statements read each column in its
// own type, as the list does. The window is shown (offscreen unless QT_QPA_PLATFORM says otherwise)
// and each change is painted before the next one.
#include "app/app.h"
#include "app/entry_model.h"
#include "app/entry_view.h"
#include "app/period.h"
#include "backup/daily.h"
#include "core/entry.h"
#include "store/datum_key.h"
#include "store/sqlite.h"
#include "store/store.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <array>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>
#include <unistd.h>
#include <cstdlib>
#include <ctime>
#include <malloc.h>
#include <map>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <sys/resource.h>
#include <utility>
#include <vector>

namespace {

struct NoDialogs : app::Dialogs {
    std::optional<QString> ask_text(QWidget*, const QString&, const QString&) override {
        return std::nullopt;
    }
    void show_error(QWidget*, const QString&, const QString&, const app::Message&) override {}
    bool ask_yes_no(QWidget*, const QString&, const QString&, const app::Message&) override {
        return false;
    }
    void show_info(QWidget*, const QString&, const QString&) override {}
    std::optional<int> choose_entry(QWidget*, const QString&, const QString&,
                                    const std::vector<app::Message>&) override {
        return std::nullopt;
    }
    std::optional<std::size_t> choose_copy(QWidget*, const std::string&,
                                           const std::vector<backup::CopyFile>&) override {
        return std::nullopt;
    }
};

struct FixedClock : app::Clock {
    QDate today() const override { return QDate(2025, 3, 15); }
};

// A database with `count` entries spread over the five years 2021 to 2025,
// with the index on datum that the list's reads use.
class Database {
public:
    explicit Database(int count) : path_(dir_.filePath("bench.db").toStdString()) {
        const store::Store db(path_);
        db.init_db();
        db.save_profile("Erika Muster", "TSV Beispiel");
        // Through the store's own layer, so that a failed insert stops the
        // benchmark instead of timing a smaller database.
        store::sql::Connection connection(path_, 5000);
        store::sql::Statement insert(
            connection,
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) "
            "INSERT INTO arbeitseinsaetze (datum, taetigkeit, stunden) "
            "SELECT date('2021-01-01', '+' || (i % 1826) || ' days'), "
            "'Training der Jugendmannschaft', 0.25 * (1 + i % 16) FROM n");
        insert.bind(1, std::int64_t{count});
        insert.run();
        // The index init_db makes, or a plain one where it makes none.
        store::sql::Statement indexes(connection,
                                      "SELECT 1 FROM pragma_index_list('arbeitseinsaetze')");
        if (!indexes.step())
            connection.exec("CREATE INDEX bench_datum ON arbeitseinsaetze (datum)");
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

// The window on the database of `state.range(0)` entries, shown, with the
// period `label` chosen.
std::unique_ptr<app::App> window_on(benchmark::State& state, const QString& label) {
    auto window = std::make_unique<app::App>(app::Environment{
        std::make_unique<NoDialogs>(), std::make_unique<FixedClock>(),
        store::Store(database(static_cast<int>(state.range(0))).path()), QString()});
    auto* period = window->findChild<QComboBox*>("period");
    period->setCurrentIndex(period->findText(label));
    window->show();
    QCoreApplication::processEvents();
    return window;
}

// The floors' statements, through the bare sqlite3 C API, on the index of
// the dates' keys.
#define KEY EINSATZBUCH_DATUM_KEY
constexpr const char* bare_month = "SELECT id, datum, taetigkeit, stunden FROM arbeitseinsaetze "
                                   "WHERE " KEY " >= '2025-03' AND " KEY " < '2025-04' "
                                   "ORDER BY " KEY " DESC, id DESC";
constexpr const char* bare_year = "SELECT id, datum, taetigkeit, stunden FROM arbeitseinsaetze "
                                  "WHERE " KEY " >= '2025-01-01' AND " KEY " < '2026-01-01' "
                                  "ORDER BY " KEY " DESC, id DESC";
constexpr const char* bare_first_page =
    "SELECT id, datum, taetigkeit, stunden FROM arbeitseinsaetze "
    "ORDER BY " KEY " DESC, id DESC LIMIT 100";
constexpr const char* bare_all = "SELECT id, datum, taetigkeit, stunden FROM arbeitseinsaetze "
                                 "ORDER BY " KEY " DESC, id DESC";
#undef KEY
constexpr const char* bare_all_sorted =
    "SELECT id, datum, taetigkeit, stunden FROM arbeitseinsaetze NOT INDEXED"
    " ORDER BY datum DESC, id DESC";
constexpr const char* bare_sum = "SELECT total(stunden) FROM arbeitseinsaetze";
// A save's row, inserted in a transaction of its own and handed back as
// stored.
constexpr const char* bare_insert_returning =
    "INSERT INTO arbeitseinsaetze (datum, taetigkeit, stunden) VALUES (?, ?, ?) "
    "RETURNING id, datum, taetigkeit, stunden";

// Steps `stmt` to its end and reads every column of every row once, in the
// type it is stored in (as the list reads them: no number made into text);
// returns the number of rows.
int read_rows(sqlite3_stmt* stmt) {
    int rows = 0;
    std::size_t bytes = 0;
    double numbers = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++rows;
        for (int column = 0; column < sqlite3_column_count(stmt); ++column) {
            switch (sqlite3_column_type(stmt, column)) {
            case SQLITE_INTEGER:
                numbers += static_cast<double>(sqlite3_column_int64(stmt, column));
                break;
            case SQLITE_FLOAT:
                numbers += sqlite3_column_double(stmt, column);
                break;
            case SQLITE_TEXT:
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, column));
                bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
                break;
            case SQLITE_BLOB:
                benchmark::DoNotOptimize(sqlite3_column_blob(stmt, column));
                bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
                break;
            default:
                break;
            }
        }
    }
    benchmark::DoNotOptimize(bytes);
    benchmark::DoNotOptimize(numbers);
    return rows;
}

// The value of `column` in its own storage class.
core::Value value(sqlite3_stmt* stmt, int column) {
    const auto bytes = [&] {
        return std::string(static_cast<const char*>(sqlite3_column_blob(stmt, column)),
                           static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
    };
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(stmt, column);
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT:
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                           static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
    case SQLITE_BLOB:
        return core::Blob{bytes()};
    default:
        return std::monostate{};
    }
}

sqlite3* open_bare(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Read as the window's connection reads: through a map of the file.
    sqlite3_exec(db, "PRAGMA mmap_size=1073741824", nullptr, nullptr, nullptr);
    return db;
}

// A floor of a read: the statements run in one connection kept from run to
// run, as the window keeps its own. "rows" counts the rows of the first, to
// hold beside the program's.
void bare(benchmark::State& state, std::initializer_list<const char*> statements) {
    const std::string& path = database(static_cast<int>(state.range(0))).path();
    int rows = 0;
    sqlite3* db = open_bare(path);
    for (auto _ : state) {
        bool first = true;
        for (const char* sql : statements) {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
            const int read = read_rows(stmt);
            sqlite3_finalize(stmt);
            if (std::exchange(first, false))
                rows = read;
        }
    }
    sqlite3_close(db);
    state.counters["rows"] = rows;
}

void BM_bare_month(benchmark::State& state) {
    bare(state, {bare_month});
}
void BM_bare_year(benchmark::State& state) {
    bare(state, {bare_year});
}
void BM_bare_first_page_and_sum(benchmark::State& state) {
    bare(state, {bare_first_page, bare_sum});
}
// The floors of scrolling to the end: every row in the list's order, through
// one connection, in the columns' own types; read through the index, or
// sorted by SQLite in one pass over the table, which is less work once the
// rows no longer fit SQLite's page cache.
void BM_bare_all(benchmark::State& state) {
    bare(state, {bare_all});
}
void BM_bare_all_sorted(benchmark::State& state) {
    bare(state, {bare_all_sorted});
}

// The floor of a save in either view: the entry inserted and its stored row
// read back, in one statement of a connection kept from run to run, as the
// window keeps its own. That row is all the
// program reads after a save: it puts that one row into the list (or leaves
// it to a later page) and adds its hours to the total. The rows stay, as the
// program's do; the last one is checked against what the store reads.
void BM_bare_save(benchmark::State& state) {
    const std::string& path = database(static_cast<int>(state.range(0))).path();
    core::StoredEntry last;
    sqlite3* db = open_bare(path);
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, bare_insert_returning, -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, "2025-03-15", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, "Training", -1, SQLITE_STATIC);
        sqlite3_bind_double(stmt, 3, 1.5);
        if (sqlite3_step(stmt) == SQLITE_ROW)
            last = {sqlite3_column_int64(stmt, 0), value(stmt, 1), value(stmt, 2), value(stmt, 3)};
        // The statement's end commits the insert.
        if (sqlite3_step(stmt) != SQLITE_DONE || sqlite3_finalize(stmt) != SQLITE_OK) {
            sqlite3_close(db);
            state.SkipWithError("the insert failed");
            return;
        }
    }
    sqlite3_close(db);
    if (store::Store(path).stored_entry(last.id) != std::optional(last))
        state.SkipWithError("the floor's row is not the one stored");
}

// A refresh of the list in the period `label`, painted.
void refresh(benchmark::State& state, const QString& label) {
    const auto window = window_on(state, label);
    const FaultCounter faults{state};
    for (auto _ : state) {
        window->refresh_table();
        QCoreApplication::processEvents(); // the repaint of the visible rows
    }
    state.counters["rows"] = window->entries().rowCount();
}

void BM_refresh_month(benchmark::State& state) {
    refresh(state, app::aktueller_monat);
}
void BM_refresh_year(benchmark::State& state) {
    refresh(state, QStringLiteral("Jahr 2025"));
}
void BM_refresh_all(benchmark::State& state) {
    refresh(state, app::alle_anzeigen);
}

// Types a short entry of this month into the form and saves it, painted.
void save_training(app::App& window) {
    window.ent_date->setText(QStringLiteral("2025-03-15"));
    window.ent_task->setText(QStringLiteral("Training"));
    window.ent_hours->setText(QStringLiteral("1.5"));
    window.save();
    QCoreApplication::processEvents();
}

// A save of a new entry of this month from the form, painted.
void save(benchmark::State& state, const QString& label) {
    const auto window = window_on(state, label);
    for (auto _ : state) {
        save_training(*window);
    }
}

void BM_save_month(benchmark::State& state) {
    save(state, app::aktueller_monat);
}
void BM_save_all(benchmark::State& state) {
    save(state, app::alle_anzeigen);
}

// "Alle anzeigen" scrolled to its end, a page at a time as the view asks,
// and the heap that the listed entries hold then. The longest fetch is the
// longest that another program's commit waits for the list's read (in
// SQLite's rollback journal mode a read holds the file's shared lock).
void BM_scroll_to_end(benchmark::State& state) {
    const auto window = window_on(state, app::alle_anzeigen);
    app::EntryModel& model = window->entries();
    std::chrono::steady_clock::duration longest{};
    const FaultCounter faults{state};
    for (auto _ : state) {
        window->refresh_table();
        while (model.canFetchMore({})) {
            const auto start = std::chrono::steady_clock::now();
            model.fetchMore({});
            longest = std::max(longest, std::chrono::steady_clock::now() - start);
            window->scroll->scrollToBottom();
            QCoreApplication::processEvents();
        }
    }
    state.counters["longest_fetch_ms"] = std::chrono::duration<double, std::milli>(longest).count();
    const std::size_t listed = heap_in_use();
    const int rows = model.rowCount();
    model.clear();
    QCoreApplication::processEvents();
    const std::size_t empty = heap_in_use();
    if (rows > 0 && listed > empty)
        state.counters["bytes_per_entry"] = static_cast<double>(listed - empty) / rows;
}

// Repaints of the month view, whose first row's activity has
// `state.range(0)` characters.
void BM_paint_activity(benchmark::State& state) {
    static std::map<std::int64_t, std::unique_ptr<QTemporaryDir>> dirs;
    auto& dir = dirs[state.range(0)];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        const store::Store db(dir->filePath("paint.db").toStdString());
        db.init_db();
        db.save_profile("Erika Muster", "TSV Beispiel");
        for (int i = 0; i < 20; ++i)
            db.insert_entry(
                "2025-03-0" + std::to_string(1 + i % 9),
                std::string(i == 19 ? static_cast<std::size_t>(state.range(0)) : 100, 'x'), 1.0);
    }
    app::App window(app::Environment{std::make_unique<NoDialogs>(), std::make_unique<FixedClock>(),
                                     store::Store(dir->filePath("paint.db").toStdString()),
                                     QString()});
    window.show();
    QCoreApplication::processEvents();
    const std::size_t heap_before = heap_in_use();
    std::size_t heap_peak = heap_before;
    for (auto _ : state) {
        window.scroll->viewport()->repaint();
        heap_peak = std::max(heap_peak, heap_in_use());
    }
    state.counters["heap_growth_mb"] = static_cast<double>(heap_peak - heap_before) / 1e6;
}

// A small database with one entry whose date (state.range(0) == 0) or
// activity (1) has 10 MB, shown under "Alle anzeigen".
std::unique_ptr<app::App> window_with_long_text(benchmark::State& state) {
    static std::map<std::int64_t, std::unique_ptr<QTemporaryDir>> dirs;
    auto& dir = dirs[state.range(0)];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        const std::string long_text(10'000'000, 'x');
        const bool long_date = state.range(0) == 0;
        const store::Store db(dir->filePath("long.db").toStdString());
        db.init_db();
        db.save_profile("Erika Muster", "TSV Beispiel");
        for (int i = 0; i < 20; ++i)
            db.insert_entry("2025-03-0" + std::to_string(1 + i % 9), "Training", 1.0);
        db.insert_entry(long_date ? long_text : "2025-03-05", long_date ? "Training" : long_text,
                        1.0);
    }
    auto window = std::make_unique<app::App>(
        app::Environment{std::make_unique<NoDialogs>(), std::make_unique<FixedClock>(),
                         store::Store(dir->filePath("long.db").toStdString()), QString()});
    auto* period = window->findChild<QComboBox*>("period");
    period->setCurrentIndex(period->findText(app::alle_anzeigen));
    window->show();
    QCoreApplication::processEvents();
    return window;
}

// A save of a short entry beside the entry with the long text (each undone
// again outside the timing, so that the file stays as it was).
void BM_long_text_save(benchmark::State& state) {
    const auto window = window_with_long_text(state);
    for (auto _ : state) {
        save_training(*window);
        state.PauseTiming();
        window->undo();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// A refresh of "Alle anzeigen", painted, beside the entry with the long text.
void BM_long_text_refresh(benchmark::State& state) {
    const auto window = window_with_long_text(state);
    for (auto _ : state) {
        window->refresh_table();
        QCoreApplication::processEvents();
    }
}

// Typing in the form while day's copies of the database run one after
// another, beside the same typing without them: each key pressed and
// released in the activity field, its handlers run and the field painted,
// wall-clock; "max_ms" is the slowest key, "p99_ms" the 99th percentile.
// The copies run as the program runs the day's copy (backup::DailyCopy): on
// a thread of their own at nice 10, each for a new day into a folder of
// copies.
void typing(benchmark::State& state, bool copying) {
    const auto window = window_on(state, app::aktueller_monat);
    const std::string& db = database(static_cast<int>(state.range(0))).path();
    const QTemporaryDir root;
    std::atomic<int> copies = 0;
    std::atomic<double> copy_cpu_ms = 0;
    std::jthread copier;
    if (copying)
        copier = std::jthread([&](std::stop_token stop) {
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
            for (std::chrono::sys_days day = std::chrono::year{2025} / 1 / 1; !stop.stop_requested();
                 day += std::chrono::days{1}) {
                backup::back_up(db, root.path().toStdString(), day, {}, stop);
                ++copies;
            }
            timespec cpu{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
            copy_cpu_ms =
                static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6;
        });
    QLineEdit* field = window->ent_task;
    field->setFocus();
    std::vector<double> keys; // each key's time in ms
    int typed = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent key(type, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QCoreApplication::sendEvent(field, &key);
        }
        QCoreApplication::processEvents();
        field->repaint();
        keys.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        if (++typed % 40 == 0) {
            state.PauseTiming();
            field->clear();
            state.ResumeTiming();
        }
    }
    if (copier.joinable()) {
        copier.request_stop();
        copier.join();
    }
    if (!keys.empty()) {
        std::sort(keys.begin(), keys.end());
        state.counters["max_ms"] = keys.back();
        // The key that 99 of 100 keys are at least as fast as: the slow end
        // of typing, less at the mercy of one stall of the machine than
        // the slowest key.
        state.counters["p99_ms"] = keys[keys.size() * 99 / 100];
    }
    // Copies finished, and the processor time the copying took: what shows
    // that a copy ran beside the typing even where none finished.
    state.counters["copies"] = copies.load();
    state.counters["copy_cpu_ms"] = copy_cpu_ms.load();
}

void BM_typing(benchmark::State& state) {
    typing(state, false);
}
void BM_typing_while_copying(benchmark::State& state) {
    typing(state, true);
}

// Runs the event loop for `duration`, so that what the accessibility bus
// sent (a listener's registration, its events' answers) has arrived.
void settle(std::chrono::milliseconds duration) {
    const QDeadlineTimer deadline(duration);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// Whether Qt's AT-SPI bridge is on: it turns on once it has found the
// accessibility bus enabled, a moment after the application started. Only
// a platform with the bridge has it (xcb: the offscreen platform has none).
bool bridge_active() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    const QDeadlineTimer deadline(std::chrono::seconds(5));
    while (!QAccessible::isActive() && !deadline.hasExpired())
        settle(std::chrono::milliseconds(20));
    return QAccessible::isActive();
}

// A screen reader's listener (atspi_listener.py under the system's Python,
// where pyatspi is): registered for the events Orca listens to; stopped,
// it says how many events it heard.
class Listener {
public:
    Listener() {
        process_.setProgram(QStringLiteral("/usr/bin/python3"));
        process_.setArguments({QStringLiteral(ATSPI_LISTENER)});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        while (process_.waitForReadyRead(10'000))
            if (process_.readAll().contains("ready")) {
                ready_ = true;
                break;
            }
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    ~Listener() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5'000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    bool ready() const { return ready_; }
    // Waits for the events still under way and returns the number of events
    // heard so far (-1 when the listener says nothing).
    long heard() {
        settle(std::chrono::milliseconds(500));
        process_.write("count\n");
        // The event loop runs meanwhile: the listener may be asking the
        // program something before it answers.
        QByteArray said;
        const QDeadlineTimer deadline(std::chrono::seconds(10));
        while (!said.contains('\n') && !deadline.hasExpired() &&
               process_.state() == QProcess::Running) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            process_.waitForReadyRead(10);
            said += process_.readAll();
        }
        const qsizetype at = said.indexOf("heard ");
        if (at < 0)
            return -1;
        return said.mid(at + 6).split(' ').value(0).toLong();
    }

private:
    QProcess process_;
    bool ready_ = false;
};

// Switching the list between December 2024 and January 2025 in the
// drop-down, each month read and painted (the message that names the month
// included), on xcb with Qt's AT-SPI bridge on; with `listening`, while a
// screen reader's listener is registered on the bus. What the bridge then
// sends for each switch ("events_heard"): the drop-down's new value (a name
// change and a selection change), the spoken message (its name, its
// showing), the new names of the total and of the status line; nothing for
// the list, whose model reset Qt 6.4's bridge drops. Qt's bridge keeps
// sending the events a listener asked for after the listener has gone (it
// never clears its flags), so the run without one must come first in its
// process: scripts/bench.sh runs each side in a process of its own.
void month_view(benchmark::State& state, bool listening) {
    static bool listened = false;
    if (!bridge_active()) {
        state.SkipWithError("Qt's AT-SPI bridge is off (needs the accessibility bus and xcb)");
        return;
    }
    if (!listening && listened) {
        state.SkipWithError("a listener ran before in this process");
        return;
    }
    std::optional<Listener> listener;
    if (listening) {
        listened = true;
        listener.emplace();
        if (!listener->ready()) {
            state.SkipWithError("the listener did not start");
            return;
        }
    }
    // Qt hears of each registered event from the registry and asks it for
    // the whole set again: done once the loop has run a while. The side
    // without a listener waits as long, so that both start alike.
    settle(std::chrono::milliseconds(500));
    const auto window = window_on(state, QStringLiteral("Januar 2025"));
    window->activateWindow();
    auto* period = window->findChild<QComboBox*>("period");
    period->setFocus();
    settle(std::chrono::milliseconds(200)); // the earlier months come after the first frame
    const std::array months{period->findText(QStringLiteral("Dezember 2024")),
                            period->findText(QStringLiteral("Januar 2025"))};
    if (months[0] < 0 || months[1] < 0) {
        state.SkipWithError("the drop-down has no December 2024 and January 2025");
        return;
    }
    const long before = listener ? listener->heard() : 0;
    std::size_t turn = 0;
    for (auto _ : state) {
        period->setCurrentIndex(months.at(turn++ % 2));
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = window->entries().rowCount();
    if (listener) {
        // What the bridge sent for each switch, as the listener heard it.
        const long after = listener->heard();
        if (before < 0 || after <= before) {
            state.SkipWithError("the listener heard nothing");
            return;
        }
        state.counters["events_heard"] =
            static_cast<double>(after - before) / static_cast<double>(state.iterations());
    }
}

void BM_month_view_without_listener(benchmark::State& state) {
    month_view(state, false);
}
void BM_month_view_with_listener(benchmark::State& state) {
    month_view(state, true);
}

constexpr std::int64_t small_db = 10'000;
constexpr std::int64_t large_db = 1'000'000;

BENCHMARK(BM_bare_month)->Arg(small_db)->Arg(large_db)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_refresh_month)->Arg(small_db)->Arg(large_db)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bare_year)->Arg(small_db)->Arg(large_db)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_refresh_year)->Arg(small_db)->Arg(large_db)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bare_first_page_and_sum)->Arg(small_db)->Arg(large_db)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_refresh_all)->Arg(small_db)->Arg(large_db)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bare_save)
    ->Arg(small_db)
    ->Arg(large_db)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_save_month)
    ->Arg(small_db)
    ->Arg(large_db)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_save_all)->Arg(small_db)->Arg(large_db)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_bare_all)->Arg(100'000)->Arg(large_db)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bare_all_sorted)->Arg(100'000)->Arg(large_db)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scroll_to_end)->Arg(100'000)->Arg(large_db)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_paint_activity)->Arg(100)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
// 0: a 10 MB date, 1: a 10 MB activity.
BENCHMARK(BM_long_text_save)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_long_text_refresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_typing)->Arg(large_db)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_typing_while_copying)
    ->Arg(large_db)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);
// Timed by the clock; the processor time is that of all the program's
// threads (Qt's D-Bus thread writes what the bridge sends).
BENCHMARK(BM_month_view_without_listener)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_month_view_with_listener)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
