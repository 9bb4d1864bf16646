// The program's start: the home folder and the folders below it taken as the
// system spells them, and whole runs of the program in a child process with
// an environment of its own (a home folder that is no UTF-8, the viewer
// found through PATH, the end by SIGTERM).
#include "app/startup.h"
#include "backup/copies.h"
#include "store/store.h"
#include "tests/app/app_fixture.h"
#include "tests/store/store_fixture.h"

#include <QDate>
#include <QFile>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <spawn.h>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using store_test::names_in;
using namespace std::chrono;

// A temporary folder as the system names it; removed as such, since Qt
// cannot name the entries in it that are no UTF-8.
struct Root {
    QTemporaryDir dir;
    fs::path path = fs::path(QFile::encodeName(dir.path()).toStdString());
    ~Root() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string single(const fs::path& db, const char* sql) {
    store::sql::Connection connection(db.string(), 0);
    store::sql::Statement stmt(connection, sql);
    return stmt.step() ? stmt.column_text(0) : std::string();
}

// A database with a profile and `rows` entries dated `datum`.
fs::path database(const fs::path& folder, int rows, const std::string& datum = "2025-03-01") {
    fs::create_directories(folder);
    const fs::path path = folder / store::DB_NAME;
    const store::Store db(path.string());
    db.init_db();
    db.save_profile("Vorname Nachname", "TSV");
    store::sql::Connection connection(path.string(), 0);
    store::sql::Statement insert(
        connection, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                    "INSERT INTO arbeitseinsaetze (datum, taetigkeit, stunden) "
                    "SELECT ?, 'Training Jugendmannschaft', 1.5 FROM n");
    insert.bind(1, std::int64_t{rows});
    insert.bind(2, datum);
    insert.run();
    return path;
}

TEST(Places, TheHomeFolderAsTheSystemSpellsIt) {
    struct Case {
        const char* home_variable;
        std::string password_home, expected;
        int lookups;
    };
    const Case cases[] = {
        {"/home/anna", "/home/pw", "/home/anna", 0},
        {"/home/j\xE9r\xF4me", "/home/pw", "/home/j\xE9r\xF4me", 0},
        {"", "/home/pw", "/home/pw", 1},
        {nullptr, "/home/pw\xFF", "/home/pw\xFF", 1},
        {nullptr, "", "", 1},
    };
    for (const Case& c : cases) {
        int lookups = 0;
        const fs::path home = app::home_folder(c.home_variable, [&] {
            ++lookups;
            return fs::path(c.password_home);
        });
        EXPECT_EQ(home.native(), c.expected);
        EXPECT_EQ(lookups, c.lookups);
    }

    const app::Places anna = app::Places::under("/home/anna");
    EXPECT_EQ(anna.statements, "/home/anna/Einsatzbelege");
    EXPECT_EQ(anna.backups, "/home/anna/Einsatzbelege/Sicherungen");
    EXPECT_EQ(anna.statements_text(), "/home/anna/Einsatzbelege");
    // Qt would turn the byte into U+FFFD and name a folder beside the home.
    EXPECT_TRUE(app::Places::under("/home/j\xE9r\xF4me").statements_text().isEmpty());
    EXPECT_TRUE(app::Places::under("").backups.empty());
}

struct ProbeRun {
    int status = -1;
    std::string errors; // the child's stderr
};

// Runs the probe in `work` with the parent's environment, but HOME and PATH
// as given (as bytes: they need not be UTF-8).
ProbeRun run_probe(const char* mode, const fs::path& work, const std::string& home,
                   const std::string& path, const fs::path& errors) {
    std::vector<std::string> variables;
    for (char** v = environ; *v; ++v) {
        const std::string_view variable(*v);
        if (!variable.starts_with("HOME=") && !variable.starts_with("PATH="))
            variables.emplace_back(variable);
    }
    variables.push_back("HOME=" + home);
    variables.push_back("PATH=" + path);
    variables.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    char probe[] = EINSATZBUCH_STARTUP_PROBE;
    char* argv[] = {probe, const_cast<char*>(mode), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    ProbeRun run;
    if (posix_spawn(&pid, probe, &actions, nullptr, argv, envp.data()) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            run.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.errors = read_all(errors);
    return run;
}

// The window closed at its first paint, the way Ctrl+Q closes it or by
// SIGTERM (the desktop's log-out), before or just as the day's copy of a
// large database begins: the program ends with status 0, leaving no half
// copy (the next start makes it), or had the copy ended first, a complete
// one. The home folder's path is no UTF-8: copies go below it
// exactly, nothing lands beside it, and the statements' folder that Qt
// cannot name is one line.
TEST(Start, ClosedOrTerminatedAtOnceTheProgramEndsLeavingNoHalfCopy) {
    Root root;
    const fs::path home = root.path / "h\xE9me";
    fs::create_directories(home);
    const fs::path db = database(root.path / "work", 200'000);
    const fs::path folder = home / "Einsatzbelege" / "Sicherungen" /
                            backup::backup_folder_name(fs::weakly_canonical(db));

    for (const char* mode : {"closed", "terminated"}) {
        SCOPED_TRACE(mode);
        const ProbeRun run = run_probe(mode, root.path / "work", home.native(), "/usr/bin:/bin",
                                       root.path / "stderr.txt");
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_NE(run.errors.find("kein UTF-8-Pfad"), std::string::npos) << run.errors;
        for (const std::string& name : fs::exists(folder) ? names_in(folder) : std::set<std::string>{}) {
            ASSERT_TRUE(backup::backup_day(name)) << name;
            EXPECT_EQ(single(folder / name, "SELECT count(*) FROM arbeitseinsaetze"), "200000");
        }
    }
    EXPECT_EQ(names_in(root.path), (std::set<std::string>{"h\xE9me", "work", "stderr.txt"}));
}

// The program's own export: the statements' folder below HOME, okular
// through PATH, both of the child's environment.
TEST(Start, TheExportWritesBelowHomeAndOpensTheViewerFoundThroughPath) {
    Root root;
    const fs::path home = root.path / "home";
    const fs::path bin = root.path / "bin";
    const fs::path record = root.path / "okular.txt";
    fs::create_directories(home);
    fs::create_directories(bin);
    std::ofstream(bin / "okular") << "#!/bin/sh\n{ printf '%s' \"$#\"; for a in \"$@\"; do "
                                     "printf '|%s' \"$a\"; done; echo; } >> '"
                                  << record.native() << "'\n";
    fs::permissions(bin / "okular", fs::perms::owner_all);
    const QDate today = QDate::currentDate();
    database(root.path / "work", 1, today.toString(QStringLiteral("yyyy-MM-dd")).toStdString());

    const ProbeRun run =
        run_probe("export", root.path / "work", home.native(), bin.native(), root.path / "err");
    EXPECT_EQ(run.status, 0) << run.errors;
    const fs::path file =
        home / "Einsatzbelege" / std::to_string(today.year()) /
        today.toString(QStringLiteral("'Abrechnung_'yyyy_MM'_Vorname_Nachname.pdf'")).toStdString();
    EXPECT_TRUE(fs::is_regular_file(file)) << file << run.errors;

    // The viewer is not waited for: give it a moment to record its call.
    const std::string expected = "1|" + file.native() + "\n";
    const auto deadline = steady_clock::now() + seconds(5);
    while (read_all(record) != expected && steady_clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(read_all(record), expected);
}

// The day's copy begins right after the window's first paint, never before
// it; a window that is not painted gets it at the latest time.
TEST(AfterFirstPaint, RunsOnceAfterTheFirstPaintOrAtTheLatestTime) {
    testing_app::qt_application();
    struct Painted : QWidget {
        int paints = 0;
        void paintEvent(QPaintEvent*) override { ++paints; }
    };
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "never shown");
        Painted window;
        int runs = 0;
        int paints_before_run = -1;
        const app::AfterFirstPaint after(
            [&] {
                ++runs;
                paints_before_run = window.paints;
            },
            std::chrono::milliseconds(shown ? 5'000 : 50));
        if (shown)
            window.show();
        EXPECT_EQ(runs, 0) << "nothing runs before the event loop";
        EXPECT_TRUE(QTest::qWaitFor([&] { return runs > 0; }, 3'000));
        QTest::qWait(100);
        EXPECT_EQ(runs, 1);
        if (shown)
            EXPECT_GE(paints_before_run, 1);
        else
            EXPECT_EQ(paints_before_run, 0);
    }
}

} // namespace
