// The daily copies: a complete database per day as it stood between two
// commits, only when there is something to keep, old copies thinned out by a
// keep rule that a wrong clock cannot empty, nothing left behind by a killed
// copy, odd entries in the folder left alone, and failures that throw and
// change nothing.
#include "backup/daily.h"
#include "tests/store/store_fixture.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace store_test;
using namespace std::chrono;
namespace fs = std::filesystem;

std::vector<year_month_day> days(year_month_day from, year_month_day to) {
    std::vector<year_month_day> all;
    for (sys_days d = from; d <= sys_days(to); d += std::chrono::days{1})
        all.emplace_back(d);
    return all;
}

std::vector<year_month_day> join(std::initializer_list<std::vector<year_month_day>> parts) {
    std::vector<year_month_day> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A database as the program leaves it: a profile and entries of each kind
// that the date and hours columns can hold.
struct Fixture {
    TempDir dir;
    std::string db = dir.file("ehrenamt_daten.db");
    fs::path folder = dir.path() / "Sicherungen" / "home-ehrenamt_daten.db";

    explicit Fixture(bool with_entries = true) {
        const auto s = quick_store(db);
        s.init_db();
        if (!with_entries)
            return;
        s.save_profile("Erika Muster", "TSV Beispiel");
        s.insert_entry("2025-03-05", "Jugendtraining", 1.5);
        s.insert_entry("2024", "Platzpflege", std::nan(""));
        s.insert_entry("12.5", "", -0.25);
        s.delete_entry(1);
    }
};

constexpr year_month_day march_10 = 2025y / March / 10d;

TEST(Backup, TheCopyIsACompleteDatabaseWithTheSameRows) {
    Fixture f;
    const std::string before = file_bytes(f.db);
    const auto result = backup::daily_backup(f.db, f.folder, march_10);

    ASSERT_TRUE(result.copy);
    EXPECT_EQ(*result.copy, f.folder / "ehrenamt_daten_2025-03-10.db");
    EXPECT_TRUE(result.removed.empty());
    const std::string copy = result.copy->string();
    EXPECT_EQ(column(copy, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    EXPECT_EQ(all_rows(copy), all_rows(f.db));
    EXPECT_EQ(all_rows(copy).size(), 2u + 2u + 1u);
    // Nothing beside the copy (no temporary file, no journal), and the
    // database itself untouched.
    EXPECT_EQ(names_in(f.folder), std::set<std::string>{"ehrenamt_daten_2025-03-10.db"});
    EXPECT_EQ(file_bytes(f.db), before);
}

TEST(Backup, OneCopyPerDayAndOnlyOfADatabaseWithEntries) {
    Fixture f(false);
    EXPECT_FALSE(backup::daily_backup(f.db, f.folder, march_10).copy);
    EXPECT_FALSE(fs::exists(f.folder)) << "no folder without a copy to put in it";

    quick_store(f.db).insert_entry("2025-03-10", "Training", 2);
    const auto first = backup::daily_backup(f.db, f.folder, march_10).copy;
    ASSERT_TRUE(first);
    const std::string first_bytes = file_bytes(first->string());

    // A later start on the same day leaves the day's copy as it is.
    quick_store(f.db).insert_entry("2025-03-10", "Aufräumen", 1);
    EXPECT_FALSE(backup::daily_backup(f.db, f.folder, march_10).copy);
    EXPECT_EQ(file_bytes(first->string()), first_bytes);

    const auto next = backup::daily_backup(f.db, f.folder, 2025y / March / 11d).copy;
    ASSERT_TRUE(next);
    EXPECT_EQ(column(next->string(), "SELECT count(*) FROM arbeitseinsaetze"),
              std::vector<std::string>{"2"});
    EXPECT_EQ(names_in(f.folder), (std::set<std::string>{"ehrenamt_daten_2025-03-10.db",
                                                         "ehrenamt_daten_2025-03-11.db"}));
}

TEST(Backup, AWriterInTheMiddleOfATransactionNeitherBlocksNorLeaksIntoTheCopy) {
    Fixture f;
    const auto committed = all_rows(f.db);
    store::sql::Connection writer(f.db, 0);
    writer.exec("BEGIN IMMEDIATE");
    writer.exec("INSERT INTO arbeitseinsaetze (datum, taetigkeit, stunden)"
                " VALUES ('2025-03-10', 'halb', 1)");

    const auto copy =
        backup::daily_backup(f.db, f.folder, march_10, {}, {.busy_timeout = milliseconds(100)}).copy;
    writer.exec("COMMIT");
    ASSERT_TRUE(copy);
    EXPECT_EQ(all_rows(copy->string()), committed);
}

// A copy asked to stop before it begins (the window closed at its first
// frame) neither reads the database nor makes its folder: the program's end
// waits for none of that. A write lock is held meanwhile: a read would wait
// for it and then throw.
TEST(Backup, ACopyStoppedBeforeItBeginsTouchesNothing) {
    Fixture f;
    store::sql::Connection writer(f.db, 0);
    writer.exec("BEGIN EXCLUSIVE");
    std::stop_source stop;
    stop.request_stop();
    const auto result = backup::daily_backup(
        f.db, f.folder, march_10, {}, {.busy_timeout = milliseconds(200), .stop = stop.get_token()});
    EXPECT_FALSE(result.copy);
    EXPECT_FALSE(fs::exists(f.folder.parent_path()));
    writer.exec("ROLLBACK");
}

// A copy stopped between two steps (the window closed) leaves nothing in the
// folder, not even the folder's old copies pruned; the next start makes it.
TEST(Backup, AStoppedCopyLeavesNothingAndTheNextStartMakesIt) {
    Fixture f;
    exec(f.db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
               "INSERT INTO arbeitseinsaetze (datum, taetigkeit, stunden) "
               "SELECT '2025-03-01', printf('%.100c', 'x'), 1 FROM n");
    fs::create_directories(f.folder);
    for (const auto day : days(2025y / January / 1d, 2025y / March / 9d))
        std::ofstream(f.folder / backup::backup_name(day)) << "alt";
    const auto before = names_in(f.folder);
    std::stop_source stop;
    const auto stopped = backup::daily_backup(
        f.db, f.folder, march_10, {},
        {.pages_per_step = 1, .stop = stop.get_token(), .after_step = [&] { stop.request_stop(); }});
    EXPECT_FALSE(stopped.copy);
    EXPECT_EQ(names_in(f.folder), before);

    const auto next = backup::daily_backup(f.db, f.folder, march_10);
    ASSERT_TRUE(next.copy);
    EXPECT_EQ(all_rows(next.copy->string()), all_rows(f.db));
}

// The day's copy on its thread, stopped at once or while it runs (the
// window closed): stop() returns with no temporary file left, and a copy
// that ended first is complete.
TEST(Backup, TheDailyCopyStoppedOnItsThreadLeavesNoHalfCopy) {
    Fixture f;
    exec(f.db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
               "INSERT INTO arbeitseinsaetze (datum, taetigkeit, stunden) "
               "SELECT '2025-03-01', printf('%.100c', 'x'), 1 FROM n");
    const fs::path root = f.dir.path() / "Sicherungen";
    const fs::path folder = root / backup::backup_folder_name(f.db);
    for (const auto wait : {milliseconds(0), milliseconds(1), milliseconds(10)}) {
        SCOPED_TRACE(wait.count());
        fs::remove_all(root);
        backup::DailyCopy copy;
        copy.start(f.db, root, march_10, {});
        std::this_thread::sleep_for(wait);
        copy.stop();
        for (const std::string& name : fs::exists(folder) ? names_in(folder) : std::set<std::string>{}) {
            ASSERT_EQ(name, backup::backup_name(march_10));
            EXPECT_EQ(all_rows((folder / name).string()), all_rows(f.db));
        }
    }
}

TEST(Backup, NamesOfCopies) {
    EXPECT_EQ(backup::backup_name(2025y / January / 5d), "ehrenamt_daten_2025-01-05.db");
    EXPECT_EQ(backup::backup_day("ehrenamt_daten_2024-02-29.db"), 2024y / February / 29d);
    for (const char* other : {"ehrenamt_daten_2025-02-29.db", "ehrenamt_daten_2025-13-01.db",
                              "ehrenamt_daten_2025-1-05.db", "ehrenamt_daten_2025-01-05.db.bak",
                              "xehrenamt_daten_2025-01-05.db", "ehrenamt_daten_2025_01_05.db",
                              "ehrenamt_daten_+025-01-05.db", "ehrenamt_daten.db",
                              ".ehrenamt_daten_2025-01-05.db.a1b2c3.tmp"})
        EXPECT_FALSE(backup::backup_day(other)) << other;

    // The state before a restore: numbered from 1, never a day's copy.
    EXPECT_EQ(backup::before_restore_name(2025y / January / 5d, 12),
              "ehrenamt_daten_2025-01-05_vor_Wiederherstellung_12.db");
    EXPECT_FALSE(backup::backup_day(backup::before_restore_name(2025y / January / 5d, 1)));

    for (const char* temporary :
         {".ehrenamt_daten_2025-01-05.db.a1B2c3.tmp", ".ehrenamt_daten_2025-01-05.db.a1B2c3.tmp-wal",
          ".ehrenamt_daten_2025-01-05.db.a1B2c3.tmp-shm",
          ".ehrenamt_daten_2025-01-05.db.a1B2c3.tmp-journal",
          ".ehrenamt_daten_2025-01-05_vor_Wiederherstellung_3.db.a1B2c3.tmp"})
        EXPECT_TRUE(backup::is_temporary_copy(temporary)) << temporary;
    for (const char* other :
         {".ehrenamt_daten_2025-01-05.db.a1b2c.tmp", ".ehrenamt_daten_2025-01-05.db.a1b2c34.tmp",
          ".ehrenamt_daten_2025-01-05.db.a1b-c3.tmp", ".ehrenamt_daten_2025-02-30.db.a1b2c3.tmp",
          "ehrenamt_daten_2025-01-05.db.a1b2c3.tmp", ".ehrenamt_daten_2025-01-05.db.a1b2c3.tmpx",
          ".ehrenamt_daten_2025-01-05.db_a1b2c3.tmp", ".notizen.a1b2c3.tmp",
          ".ehrenamt_daten_2025-01-05.db.a1b2c3.tmp-wal-shm",
          ".ehrenamt_daten_2025-01-05_vor_Wiederherstellung_0.db.a1B2c3.tmp"})
        EXPECT_FALSE(backup::is_temporary_copy(other)) << other;
}

TEST(Backup, KeepRule) {
    struct Case {
        const char* name;
        year_month_day today;
        std::vector<year_month_day> existing;
        std::vector<year_month_day> kept;
    };
    std::vector<year_month_day> twice_a_month;
    for (year_month m = 2023y / January; m <= 2025y / March; m += months{1}) {
        twice_a_month.push_back(m / 3d);
        twice_a_month.push_back(m / 17d);
    }
    const Case cases[] = {
        {"forty days in a row", march_10, days(2025y / January / 30d, march_10),
         join({{2025y / January / 30d, 2025y / February / 1d},
               days(2025y / February / 25d, march_10)})},
        {"fewer than fourteen", march_10, days(2025y / March / 1d, 2025y / March / 5d),
         days(2025y / March / 1d, 2025y / March / 5d)},
        // The 14 newest reach back to September; before that, the oldest of
        // each month down to April, eleven months before March; none earlier.
        {"twice a month for two years", 2025y / March / 20d, twice_a_month,
         join({{2024y / April / 3d, 2024y / May / 3d, 2024y / June / 3d, 2024y / July / 3d,
                2024y / August / 3d},
               {twice_a_month.end() - 14, twice_a_month.end()}})},
        // Months without copies do not count: the twelve months that have
        // copies reach back beyond the last twelve calendar months.
        {"months without copies", 2025y / January / 5d,
         join({{2023y / June / 2d, 2023y / June / 9d},
               {2024y / January / 10d, 2024y / January / 31d, 2024y / February / 10d},
               days(2024y / December / 10d, 2025y / January / 5d)}),
         join({{2023y / June / 2d, 2024y / January / 10d, 2024y / February / 10d,
                2024y / December / 10d},
               days(2024y / December / 23d, 2025y / January / 5d)})},
        {"copies after today stay and do not count", march_10,
         join({{2026y / January / 1d, 2025y / March / 11d, 2031y / December / 31d},
               days(2025y / February / 20d, march_10),
               {march_10}}),
         join({{2025y / February / 20d},
               days(2025y / February / 25d, march_10),
               {2025y / March / 11d, 2026y / January / 1d, 2031y / December / 31d}})},
        // A start with the clock 15 months ahead, on a year and more of
        // daily copies, adds its copy: its month does not count yet and the
        // months it skipped hold no copies, so only the oldest daily copy
        // makes room.
        {"clock 15 months ahead", 2026y / June / 10d,
         join({days(2024y / January / 1d, march_10), {2026y / June / 10d}}),
         join({{2024y / April / 1d, 2024y / May / 1d, 2024y / June / 1d, 2024y / July / 1d,
                2024y / August / 1d, 2024y / September / 1d, 2024y / October / 1d,
                2024y / November / 1d, 2024y / December / 1d, 2025y / January / 1d,
                2025y / February / 1d},
               days(2025y / February / 26d, march_10),
               {2026y / June / 10d}})},
        // The next start with the right clock: the copy from the future
        // stays and counts for nothing; the rule keeps what it kept.
        {"clock right again", 2025y / March / 11d,
         join({{2024y / April / 1d, 2024y / May / 1d, 2024y / June / 1d, 2024y / July / 1d,
                2024y / August / 1d, 2024y / September / 1d, 2024y / October / 1d,
                2024y / November / 1d, 2024y / December / 1d, 2025y / January / 1d,
                2025y / February / 1d},
               days(2025y / February / 26d, 2025y / March / 11d),
               {2026y / June / 10d}}),
         join({{2024y / April / 1d, 2024y / May / 1d, 2024y / June / 1d, 2024y / July / 1d,
                2024y / August / 1d, 2024y / September / 1d, 2024y / October / 1d,
                2024y / November / 1d, 2024y / December / 1d, 2025y / January / 1d,
                2025y / February / 1d},
               days(2025y / February / 26d, 2025y / March / 11d),
               {2026y / June / 10d}})},
    };
    for (const auto& c : cases) {
        std::vector<year_month_day> expected;
        std::vector<year_month_day> existing = c.existing;
        std::sort(existing.begin(), existing.end());
        existing.erase(std::unique(existing.begin(), existing.end()), existing.end());
        std::set_difference(existing.begin(), existing.end(), c.kept.begin(), c.kept.end(),
                            std::back_inserter(expected));
        std::vector<year_month_day> shuffled(c.existing.rbegin(), c.existing.rend());
        EXPECT_EQ(backup::backups_to_remove(shuffled, c.today), expected) << c.name;
    }
}

// Forty starts on forty days in a row, in a folder that also holds files
// that merely look like copies: the keep rule thins out the copies and
// touches nothing else.
TEST(Backup, FortyDaysOfStartsKeepTheRightCopiesAndNothingElseIsRemoved) {
    Fixture f;
    fs::create_directories(f.folder / "ehrenamt_daten_2024-06-01.db");
    fs::create_symlink(f.db, f.folder / "ehrenamt_daten_2024-06-02.db");
    const std::set<std::string> foreign = {"ehrenamt_daten_2024-06-01.db",
                                           "ehrenamt_daten_2024-06-02.db",
                                           "ehrenamt_daten_2024-02-30.db",
                                           "ehrenamt_daten_2024-6-03.db",
                                           "ehrenamt_daten_2024-06-04.db.bak",
                                           "ehrenamt_daten.db",
                                           "notizen.txt"};
    for (const auto& name : foreign)
        if (!fs::exists(f.folder / name))
            std::ofstream(f.folder / name) << "fremd";

    std::size_t removed = 0;
    std::vector<std::string> notes;
    const auto note = [&](const std::string& line) { notes.push_back(line); };
    for (const auto day : days(2025y / January / 30d, march_10)) {
        const auto result = backup::daily_backup(f.db, f.folder, day, note);
        ASSERT_TRUE(result.copy) << backup::backup_name(day);
        removed += result.removed.size();
    }
    // The folder and the link named like copies: one line each at each pruning.
    EXPECT_EQ(notes.size(), 2u * 40u);

    std::set<std::string> expected = foreign;
    for (const auto day : join({{2025y / January / 30d, 2025y / February / 1d},
                                days(2025y / February / 25d, march_10)}))
        expected.insert(backup::backup_name(day));
    EXPECT_EQ(names_in(f.folder), expected);
    EXPECT_EQ(removed, 40u - 16u);
    EXPECT_TRUE(fs::is_directory(f.folder / "ehrenamt_daten_2024-06-01.db"));
}

// What a killed copy, a mistaken link, a FIFO or a folder leave in the
// folder: a temporary copy that no copy is writing goes, with SQLite's files
// beside it; the rest stays, unopened and unfollowed, with one line each,
// and pruning goes on around it.
TEST(Backup, LeftoversGoAndOddEntriesNeitherStopNorTrapThePruning) {
    Fixture f;
    fs::create_directories(f.folder);
    const fs::path outside = f.dir.path() / "fremd.txt";
    std::ofstream(outside) << "fremd";
    for (const auto day : days(2024y / December / 1d, 2025y / February / 28d))
        std::ofstream(f.folder / backup::backup_name(day)) << "alt";

    const fs::path killed = f.folder / ".ehrenamt_daten_2025-03-09.db.a1B2c3.tmp";
    const fs::path writing = f.folder / ".ehrenamt_daten_2025-03-10.db.Zz9yX8.tmp";
    std::ofstream(killed) << std::string(10000, 'x');
    std::ofstream(writing) << "halb";
    const fs::path killed_wal = killed.string() + "-wal", killed_shm = killed.string() + "-shm";
    const fs::path writing_journal = writing.string() + "-journal";
    for (const fs::path& sidecar : {killed_wal, killed_shm, writing_journal})
        std::ofstream(sidecar) << "sqlite";
    const int writer = ::open(writing.c_str(), O_RDONLY | O_CLOEXEC); // another start's copy
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);

    const fs::path loop = f.folder / backup::backup_name(2024y / January / 1d);
    const fs::path fifo = f.folder / backup::backup_name(2024y / January / 2d);
    const fs::path linked_temporary = f.folder / ".ehrenamt_daten_2025-03-08.db.lInKed.tmp";
    const fs::path blocked_day = f.folder / backup::backup_name(2025y / March / 12d);
    fs::create_symlink(loop.filename(), loop); // a link to itself
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(outside, linked_temporary);
    fs::create_directory(blocked_day);

    std::vector<std::string> notes;
    const auto note = [&](const std::string& line) { notes.push_back(line); };
    const auto result = backup::daily_backup(f.db, f.folder, march_10, note);
    ::close(writer);

    ASSERT_TRUE(result.copy);
    EXPECT_EQ(std::set(result.leftovers.begin(), result.leftovers.end()),
              (std::set<fs::path>{killed, killed_wal, killed_shm}));
    std::set<std::string> expected = {writing.filename(),
                                      writing_journal.filename(),
                                      loop.filename(),
                                      fifo.filename(),
                                      linked_temporary.filename(),
                                      blocked_day.filename(),
                                      backup::backup_name(march_10),
                                      backup::backup_name(2024y / December / 1d),
                                      backup::backup_name(2025y / January / 1d),
                                      backup::backup_name(2025y / February / 1d)};
    for (const auto day : days(2025y / February / 16d, 2025y / February / 28d))
        expected.insert(backup::backup_name(day));
    EXPECT_EQ(names_in(f.folder), expected);
    EXPECT_EQ(file_bytes(outside.string()), "fremd");
    EXPECT_EQ(notes.size(), 4u);
    for (const fs::path& odd : {loop, fifo, linked_temporary, blocked_day})
        EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                                [&](const std::string& line) {
                                    return line.find(odd.string()) != std::string::npos;
                                }),
                  1)
            << odd;

    // A folder under today's name: no copy today, a line saying so.
    notes.clear();
    const auto blocked = backup::daily_backup(f.db, f.folder, 2025y / March / 12d, note);
    EXPECT_FALSE(blocked.copy);
    EXPECT_TRUE(fs::is_directory(blocked_day));
    EXPECT_EQ(notes.size(), 2u) << "the folder and, again, the linked temporary copy";
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [&](const std::string& line) {
        return line.find(blocked_day.string()) != std::string::npos &&
               line.find("heute keine Sicherung") != std::string::npos;
    }));
}

// A database whose pages are damaged is not copied, and the copies it would
// have pushed out stay.
TEST(Backup, ADamagedDatabaseIsNotCopiedOverTheGoodCopies) {
    Fixture f;
    exec(f.db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
               "INSERT INTO arbeitseinsaetze (datum, taetigkeit, stunden) "
               "SELECT '2025-03-01', printf('%.100c', 'x'), 1 FROM n");
    for (const auto day : days(2025y / January / 1d, 2025y / March / 9d))
        ASSERT_TRUE(backup::daily_backup(f.db, f.folder, day).copy);
    const auto before = names_in(f.folder);
    const auto pages = std::stoll(column(f.db, "PRAGMA page_count").at(0));
    const auto page_size = std::stoll(column(f.db, "PRAGMA page_size").at(0));
    {
        // The last page, a leaf of the entries' table, overwritten with junk.
        std::fstream file(f.db, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp((pages - 1) * page_size);
        file << std::string(static_cast<std::size_t>(page_size), '\xA5');
    }

    try {
        backup::daily_backup(f.db, f.folder, march_10);
        ADD_FAILURE() << "a damaged database was copied";
    } catch (const backup::Error& error) {
        EXPECT_NE(std::string(error.what()).find("beschädigt"), std::string::npos) << error.what();
    }
    EXPECT_EQ(names_in(f.folder), before);
}

TEST(Backup, EachDatabaseHasAFolderNamedReadablyAfterItsPath) {
    const std::pair<std::string, std::string> cases[] = {
        {"/home/anna/ehrenamt_daten.db", "home-anna-ehrenamt_daten.db"},
        {"/home/anna/b/ehrenamt_daten.db", "home-anna-b-ehrenamt_daten.db"},
        {"/home/anna-b/ehrenamt_daten.db", "home-anna%2Db-ehrenamt_daten.db"},
        {"/home/anna%2Db/ehrenamt_daten.db", "home-anna%252Db-ehrenamt_daten.db"},
        {"/home/jürgen/Verein 50/ehrenamt_daten.db", "home-jürgen-Verein 50-ehrenamt_daten.db"},
        {"/home/j\xE9r\xF4me/ehrenamt_daten.db", "home-j%E9r%F4me-ehrenamt_daten.db"},
        {"/home/a\nb\x7F\xC2\x85/ehrenamt_daten.db", "home-a%0Ab%7F%C2%85-ehrenamt_daten.db"},
        {"/.versteckt/ehrenamt_daten.db", "%2Eversteckt-ehrenamt_daten.db"},
        {"/ehrenamt_daten.db", "ehrenamt_daten.db"},
    };
    std::set<std::string> names;
    for (const auto& [path, name] : cases) {
        EXPECT_EQ(backup::backup_folder_name(path), name) << path;
        names.insert(backup::backup_folder_name(path));
    }
    EXPECT_EQ(names.size(), std::size(cases));

    // Too long for a file name: the path's end stays readable, the start is
    // told apart by its digest.
    const std::string tail = "/" + std::string(150, 'v') + "/ehrenamt_daten.db";
    const std::string one = backup::backup_folder_name("/a" + std::string(200, 'x') + tail);
    const std::string other = backup::backup_folder_name("/b" + std::string(200, 'x') + tail);
    EXPECT_NE(one, other);
    for (const std::string& name : {one, other}) {
        EXPECT_LE(name.size(), 255u);
        EXPECT_TRUE(name.starts_with("%~")) << name;
        EXPECT_TRUE(name.ends_with(std::string(150, 'v') + "-ehrenamt_daten.db")) << name;
    }
}

// Two databases started on one day each get the day's copy in a folder of
// their own; the copies of the old shared folder stay there and are pruned.
TEST(Backup, EachDatabaseGetsItsOwnCopiesAndTheOldFolderIsStillPruned) {
    TempDir dir;
    const fs::path root = dir.path() / "Sicherungen";
    fs::create_directories(root);
    for (const auto day : days(2025y / January / 1d, 2025y / March / 9d))
        std::ofstream(root / backup::backup_name(day)) << "alt";
    Fixture verein, stray;
    quick_store(stray.db).delete_entry(2);

    std::vector<std::string> lines;
    const auto note = [&](const std::string& line) { lines.push_back(line); };
    backup::back_up(verein.db, root, march_10, note);
    backup::back_up(stray.db, root, march_10, note);
    EXPECT_TRUE(lines.empty());
    for (const auto& [db, rows] : {std::pair{verein.db, "2"}, std::pair{stray.db, "1"}}) {
        const fs::path copy = root / backup::backup_folder_name(db) / backup::backup_name(march_10);
        EXPECT_EQ(column(copy.string(), "SELECT count(*) FROM arbeitseinsaetze"),
                  std::vector<std::string>{rows})
            << db;
    }
    std::set<std::string> old = {backup::backup_folder_name(verein.db),
                                 backup::backup_folder_name(stray.db),
                                 backup::backup_name(2025y / January / 1d),
                                 backup::backup_name(2025y / February / 1d)};
    for (const auto day : days(2025y / February / 24d, 2025y / March / 9d))
        old.insert(backup::backup_name(day));
    EXPECT_EQ(names_in(root), old);

    // A copy that cannot be made is one line, and nothing stops.
    const fs::path blocked = root / backup::backup_folder_name(verein.db);
    fs::remove_all(blocked);
    std::ofstream(blocked) << "kein Ordner";
    backup::back_up(verein.db, root, 2025y / March / 11d, note);
    EXPECT_EQ(lines.size(), 1u);
}

// A failure throws backup::Error and leaves the folder as it was.
void expect_failure(const std::string& db, const fs::path& folder, std::vector<std::string>& found,
                    const std::string& name) {
    const auto before =
        fs::exists(folder) && fs::is_directory(folder) ? names_in(folder) : std::set<std::string>{};
    try {
        backup::daily_backup(db, folder, march_10, {}, {.busy_timeout = milliseconds(50)});
        found.push_back(name + ": daily_backup succeeded");
    } catch (const backup::Error&) {
    }
    const auto after =
        fs::exists(folder) && fs::is_directory(folder) ? names_in(folder) : std::set<std::string>{};
    if (after != before)
        found.push_back(name + ": the folder changed");
}

TEST(Backup, AFailedCopyThrowsAndLeavesNothingBehind) {
    std::vector<std::string> found;
    {
        Fixture f;
        fs::create_directories(f.folder.parent_path());
        std::ofstream(f.folder) << "kein Ordner";
        expect_failure(f.db, f.folder, found, "folder is a file");
    }
    {
        Fixture f;
        const std::string missing = f.dir.file("fehlt.db");
        expect_failure(missing, f.folder, found, "no database");
        EXPECT_FALSE(fs::exists(missing)) << "the backup created the database";
    }
    {
        Fixture f;
        store::sql::Connection writer(f.db, 0);
        writer.exec("BEGIN EXCLUSIVE");
        fs::create_directories(f.folder);
        expect_failure(f.db, f.folder, found, "database locked");
    }
    for (const auto& failure : found)
        ADD_FAILURE() << failure;
}

TEST(Backup, AReadOnlyFolderFailsAndLeavesNothingBehind) {
    Fixture f;
    fs::create_directories(f.folder);
    ASSERT_EQ(chmod(f.dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(f.folder.c_str(), 0555), 0);
    std::vector<std::string> failures;
    const bool ran = run_unprivileged(
        [&](std::vector<std::string>& found) {
            expect_failure(f.db, f.folder, found, "read-only folder");
        },
        failures);
    if (!ran)
        GTEST_SKIP() << "no unprivileged user to make the folder read-only for";
    for (const auto& failure : failures)
        ADD_FAILURE() << failure;
    EXPECT_TRUE(fs::is_empty(f.folder));
}

} // namespace
