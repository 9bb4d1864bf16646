// The daily copies: a complete database per day, only when there is
// something to keep, old copies thinned out by the keep rule, and failures
// that end in one line of text instead of a stopped start.
#include "store/backup.h"
#include "tests/store/store_fixture.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace {

using namespace store_test;
using namespace std::chrono;
namespace fs = std::filesystem;

// Every row of the file, types included, so that a copy can be compared.
std::vector<std::string> rows(const std::string& db) {
    // quote() keeps each value's storage class, so text '2024' and integer 2024 yield different
    // rows. A copy that changed a type would therefore not compare equal.
    std::vector<std::string> all = column(
        db, "SELECT id || '|' || quote(datum) || '|' || quote(taetigkeit) || '|' || quote(stunden)"
            " FROM arbeitseinsaetze ORDER BY id");
    // The settings and sqlite_sequence rows are compared too, so the copy must also keep the
    // profile and the autoincrement counter.
    for (const auto& table : {"SELECT schluessel || '=' || wert FROM einstellungen ORDER BY 1",
                              "SELECT name || '=' || seq FROM sqlite_sequence"}) {
        const auto more = column(db, table);
        all.insert(all.end(), more.begin(), more.end());
    }
    return all;
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Both ends are included. For example, January 30 to March 10, 2025 gives 2 + 28 + 10 = 40 days.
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
    // The copy folder is derived from a home directory inside the temporary directory, so nothing
    // outside it is touched.
    fs::path folder = store::backup_folder(dir.path() / "home");

    // With false, only the schema is created and there are no entries. daily_backup then makes no
    // copy.
    explicit Fixture(bool with_entries = true) {
        const auto s = quick_store(db);
        s.init_db();
        if (!with_entries)
            return;
        s.save_profile("Erika Muster", "TSV Beispiel");
        // The entries cover a full date, a year-only text with NaN hours, and a number-like date
        // with empty activity and negative hours.
        s.insert_entry("2025-03-05", "Jugendtraining", 1.5);
        s.insert_entry("2024", "Platzpflege", std::nan(""));
        s.insert_entry("12.5", "", -0.25);
        // Deleting entry 1 leaves two entries, while sqlite_sequence still records 3.
        s.delete_entry(1);
    }
};

// Serves as "today" in most tests.
constexpr year_month_day march_10 = 2025y / March / 10d;

TEST(Backup, TheCopyIsACompleteDatabaseWithTheSameRows) {
    Fixture f;
    const std::string before = file_bytes(f.db);
    const auto result = store::daily_backup(f.db, f.folder, march_10);

    ASSERT_TRUE(result.copy);
    EXPECT_EQ(*result.copy, f.folder / "ehrenamt_daten_2025-03-10.db");
    EXPECT_TRUE(result.removed.empty());
    const std::string copy = result.copy->string();
    EXPECT_EQ(column(copy, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    EXPECT_EQ(rows(copy), rows(f.db));
    // The expected count is 2 entries, 2 settings rows and the single sqlite_sequence row.
    EXPECT_EQ(rows(copy).size(), 2u + 2u + 1u);
    // Nothing beside the copy (no temporary file, no journal), and the
    // database itself untouched.
    EXPECT_EQ(names_in(f.folder), std::set<std::string>{"ehrenamt_daten_2025-03-10.db"});
    // The source database's bytes must be unchanged by the copy.
    EXPECT_EQ(file_bytes(f.db), before);
}

TEST(Backup, OneCopyPerDayAndOnlyOfADatabaseWithEntries) {
    Fixture f(false);
    // A database without entries yields no copy.
    EXPECT_FALSE(store::daily_backup(f.db, f.folder, march_10).copy);
    EXPECT_FALSE(fs::exists(f.folder)) << "no folder without a copy to put in it";

    quick_store(f.db).insert_entry("2025-03-10", "Training", 2);
    const auto first = store::daily_backup(f.db, f.folder, march_10).copy;
    ASSERT_TRUE(first);
    const std::string first_bytes = file_bytes(first->string());

    // A later start on the same day leaves the day's copy as it is.
    quick_store(f.db).insert_entry("2025-03-10", "Aufräumen", 1);
    // The database now differs, yet no second copy is made for the same day.
    EXPECT_FALSE(store::daily_backup(f.db, f.folder, march_10).copy);
    EXPECT_EQ(file_bytes(first->string()), first_bytes);

    // On the next day the copy holds both entries, including the one added after the first copy.
    const auto next = store::daily_backup(f.db, f.folder, 2025y / March / 11d).copy;
    ASSERT_TRUE(next);
    EXPECT_EQ(column(next->string(), "SELECT count(*) FROM arbeitseinsaetze"),
              std::vector<std::string>{"2"});
    EXPECT_EQ(names_in(f.folder), (std::set<std::string>{"ehrenamt_daten_2025-03-10.db",
                                                         "ehrenamt_daten_2025-03-11.db"}));
}

TEST(Backup, AWriterInTheMiddleOfATransactionNeitherBlocksNorLeaksIntoTheCopy) {
    Fixture f;
    const auto committed = rows(f.db);
    store::sql::Connection writer(f.db, 0);
    // BEGIN IMMEDIATE keeps a write transaction open with an uncommitted row. The copy, with a 100
    // ms timeout, must still complete and must not contain that row.
    writer.exec("BEGIN IMMEDIATE");
    writer.exec("INSERT INTO arbeitseinsaetze (datum, taetigkeit, stunden)"
                " VALUES ('2025-03-10', 'halb', 1)");

    const auto copy = store::daily_backup(f.db, f.folder, march_10, milliseconds(100)).copy;
    writer.exec("COMMIT");
    ASSERT_TRUE(copy);
    EXPECT_EQ(rows(copy->string()), committed);
}

TEST(Backup, NamesOfCopies) {
    EXPECT_EQ(store::backup_name(2025y / January / 5d), "ehrenamt_daten_2025-01-05.db");
    EXPECT_EQ(store::backup_day("ehrenamt_daten_2024-02-29.db"), 2024y / February / 29d);
    // backup_day rejects several kinds of names: impossible dates (2025 is not a leap year, month
    // 13), unpadded numbers, extra prefixes or suffixes, other separators, a sign in the year, no
    // date at all, and a temporary-file name.
    for (const char* other : {"ehrenamt_daten_2025-02-29.db", "ehrenamt_daten_2025-13-01.db",
                              "ehrenamt_daten_2025-1-05.db", "ehrenamt_daten_2025-01-05.db.bak",
                              "xehrenamt_daten_2025-01-05.db", "ehrenamt_daten_2025_01_05.db",
                              "ehrenamt_daten_+025-01-05.db", "ehrenamt_daten.db",
                              ".ehrenamt_daten_2025-01-05.db.a1b2c3.tmp"})
        EXPECT_FALSE(store::backup_day(other)) << other;
}

TEST(Backup, KeepRule) {
    struct Case {
        const char* name;
        year_month_day today;
        std::vector<year_month_day> existing;
        std::vector<year_month_day> kept;
    };
    std::vector<year_month_day> twice_a_month;
    // Copies fall on the 3rd and 17th of each month from January 2023 to March 2025, which is 27
    // months and 54 copies.
    for (year_month m = 2023y / January; m <= 2025y / March; m += months{1}) {
        twice_a_month.push_back(m / 3d);
        twice_a_month.push_back(m / 17d);
    }
    // The cases show the rule. The 14 newest copies up to today are kept. Before them, only the
    // oldest copy of each month is kept, back to eleven months before today's month. Copies dated
    // after today are kept and not counted. In the first case the 14 newest are February 25 to
    // March 10, plus January 30 and February 1 as the oldest of their months.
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
        {"january reaches into the year before", 2025y / January / 5d,
         join({{2024y / January / 10d, 2024y / January / 31d, 2024y / February / 10d},
               days(2024y / December / 10d, 2025y / January / 5d)}),
         join({{2024y / February / 10d, 2024y / December / 10d},
               days(2024y / December / 23d, 2025y / January / 5d)})},
        {"a copy after today stays and does not count", march_10,
         join({{2026y / January / 1d}, days(2025y / February / 20d, march_10), {march_10}}),
         join({{2025y / February / 20d},
               days(2025y / February / 25d, march_10),
               {2026y / January / 1d}})},
    };
    for (const auto& c : cases) {
        std::vector<year_month_day> expected;
        std::vector<year_month_day> existing = c.existing;
        std::sort(existing.begin(), existing.end());
        // Duplicates are dropped (march_10 appears twice in the last case). set_difference then
        // needs both lists sorted, which is why every kept list is written in ascending order.
        existing.erase(std::unique(existing.begin(), existing.end()), existing.end());
        std::set_difference(existing.begin(), existing.end(), c.kept.begin(), c.kept.end(),
                            std::back_inserter(expected));
        // Passing the input reversed shows the result does not depend on input order. The result
        // is expected sorted and without duplicates.
        std::vector<year_month_day> shuffled(c.existing.rbegin(), c.existing.rend());
        EXPECT_EQ(store::backups_to_remove(shuffled, c.today), expected) << c.name;
    }
}

// Forty starts on forty days in a row, in a folder that also holds files
// that merely look like copies: the keep rule thins out the copies and
// touches nothing else.
TEST(Backup, FortyDaysOfStartsKeepTheRightCopiesAndNothingElseIsRemoved) {
    Fixture f;
    // A directory and a symlink carry valid copy names. The keep rule must still leave them alone.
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
    for (const auto day : days(2025y / January / 30d, march_10)) {
        const auto result = store::daily_backup(f.db, f.folder, day);
        ASSERT_TRUE(result.copy) << store::backup_name(day);
        removed += result.removed.size();
    }

    std::set<std::string> expected = foreign;
    for (const auto day : join({{2025y / January / 30d, 2025y / February / 1d},
                                days(2025y / February / 25d, march_10)}))
        expected.insert(store::backup_name(day));
    EXPECT_EQ(names_in(f.folder), expected);
    // 40 copies were made and 16 kept (2 oldest-of-month plus 14 newest), so 24 were removed over
    // the run.
    EXPECT_EQ(removed, 40u - 16u);
    EXPECT_TRUE(fs::is_directory(f.folder / "ehrenamt_daten_2024-06-01.db"));
}

// What the start gets to see of a failure: BackupError from daily_backup, one
// line from daily_backup_at_start, which returns normally; no file is left.
void expect_failure(const std::string& db, const fs::path& folder, std::vector<std::string>& found,
                    const std::string& name) {
    // The folder may be missing or be a regular file, so its listing is taken only when it is a
    // directory.
    const auto before =
        fs::exists(folder) && fs::is_directory(folder) ? names_in(folder) : std::set<std::string>{};
    try {
        // daily_backup is expected to throw BackupError. Returning normally is recorded as a
        // failure.
        store::daily_backup(db, folder, march_10, milliseconds(50));
        found.push_back(name + ": daily_backup succeeded");
    } catch (const store::BackupError&) {
    }
    std::ostringstream log;
    // A true result counts as reported success, which must not happen here.
    if (store::daily_backup_at_start(db, folder, march_10, log, milliseconds(50)))
        found.push_back(name + ": daily_backup_at_start reported success");
    const std::string text = log.str();
    // The log must be exactly one line: not empty, with its only newline as the last character.
    if (text.empty() || text.find('\n') != text.size() - 1)
        found.push_back(name + ": not one line: " + text);
    const auto after =
        fs::exists(folder) && fs::is_directory(folder) ? names_in(folder) : std::set<std::string>{};
    if (after != before)
        found.push_back(name + ": the folder changed");
}

TEST(Backup, AFailedCopyThrowsLogsOneLineAndLeavesNothingBehind) {
    // Failures are collected and reported at the end, so every scenario still runs after one
    // fails.
    std::vector<std::string> found;
    {
        Fixture f;
        fs::create_directories(f.folder.parent_path());
        // The copy folder's path is taken by a regular file.
        std::ofstream(f.folder) << "kein Ordner";
        expect_failure(f.db, f.folder, found, "folder is a file");
    }
    {
        Fixture f;
        const std::string missing = f.dir.file("fehlt.db");
        expect_failure(missing, f.folder, found, "no database");
        // Backing up a missing database must not create it.
        EXPECT_FALSE(fs::exists(missing)) << "the backup created the database";
    }
    {
        Fixture f;
        store::sql::Connection writer(f.db, 0);
        // An exclusive lock makes reading the database fail within the 50 ms timeout.
        writer.exec("BEGIN EXCLUSIVE");
        fs::create_directories(f.folder);
        expect_failure(f.db, f.folder, found, "database locked");
    }
    for (const auto& failure : found)
        ADD_FAILURE() << failure;
}

TEST(Backup, AReadOnlyFolderDoesNotStopTheStart) {
    Fixture f;
    fs::create_directories(f.folder);
    // The parent is opened to others and the folder made read-only, so an unprivileged process can
    // see the folder but not write into it.
    ASSERT_EQ(chmod(f.dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(f.folder.c_str(), 0555), 0);
    std::vector<std::string> failures;
    const bool ran = run_unprivileged(
        [&](std::vector<std::string>& found) {
            expect_failure(f.db, f.folder, found, "read-only folder");
        },
        failures);
    // Without such a user the test is skipped rather than failed.
    if (!ran)
        GTEST_SKIP() << "no unprivileged user to make the folder read-only for";
    for (const auto& failure : failures)
        ADD_FAILURE() << failure;
    // The read-only folder must still be empty afterwards.
    EXPECT_TRUE(fs::is_empty(f.folder));
}

} // namespace
