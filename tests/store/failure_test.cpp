// How the store fails: each operation either does all of its work or none,
// hands SQLite's message on, and leaves no journal behind.
#include "core/zahlen.h"
#include "store/month_index.h"
#include "store/store.h"
#include "tests/store/store_fixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

using namespace store_test;
namespace fs = std::filesystem;

struct Operation {
    const char* name;
    bool writes;
    std::function<void(const store::Store&)> run;
};

const std::vector<Operation>& operations() {
    static const std::vector<Operation> all = {
        {"init_db", false, [](const store::Store& s) { s.init_db(); }},
        {"get_setting", false, [](const store::Store& s) { s.get_setting("name"); }},
        {"list_entries", false, [](const store::Store& s) { s.list_entries(); }},
        {"list_entries month", false,
         [](const store::Store& s) {
             s.list_entries(core::Monat{2024, 3});
         }},
        {"month_entries", false,
         [](const store::Store& s) {
             s.month_entries(core::Monat{2024, 3});
         }},
        {"save_profile", true, [](const store::Store& s) { s.save_profile("Neu", "Neu"); }},
        {"insert_entry", true, [](const store::Store& s) { s.insert_entry("2024-03-09", "n", 1); }},
        {"update_entry", true,
         [](const store::Store& s) { s.update_entry(1, "2024-03-09", "n", 1); }},
        {"delete_entry", true, [](const store::Store& s) { s.delete_entry(1); }},
    };
    return all;
}

// A database holding a profile and one entry, as the application leaves it.
void fill(const std::string& db) {
    const auto s = quick_store(db);
    s.init_db();
    s.save_profile("Anna", "TSV");
    s.insert_entry("2024-03-05", "Training", 1.5);
}

std::string contents(const std::string& db) {
    std::string text;
    for (const auto& e : quick_store(db).list_entries())
        text += std::to_string(e.id) + " " + core::datum_text(e.datum) + " " + e.taetigkeit + " " +
                core::two_decimals(e.stunden) + "\n";
    for (const auto& row : column(db, "SELECT schluessel || '=' || wert FROM einstellungen"))
        text += row + "\n";
    return text;
}

bool journal_left(const std::string& db) {
    return fs::exists(db + "-journal");
}

TEST(StoreFailures, AnOperationOnAMissingFileCreatesItEmptyAndFails) {
    TempDir dir;
    const std::string db = dir.file("log.db");
    EXPECT_THROW(quick_store(db).list_entries(), store::Error);
    ASSERT_TRUE(fs::exists(db));
    EXPECT_EQ(fs::file_size(db), 0u);
    fill(db);
    EXPECT_EQ(quick_store(db).list_entries().size(), 1u);
}

TEST(StoreFailures, AFileThatIsNoDatabaseFailsEveryOperationAndStaysAsItWas) {
    TempDir dir;
    const std::string db = dir.file("log.db");
    {
        std::ofstream out(db, std::ios::binary);
        for (int i = 0; i < 200; ++i)
            out << "Dies ist keine Datenbank, sondern eine Notiz.\n";
    }
    const std::string before = file_bytes(db);
    for (const auto& op : operations()) {
        try {
            op.run(quick_store(db));
            ADD_FAILURE() << op.name << " succeeded on a file that is no database";
        } catch (const store::Error& e) {
            EXPECT_EQ(e.kind(), store::Error::Kind::damaged) << op.name << ": " << e.what();
        }
    }
    EXPECT_EQ(file_bytes(db), before);
    EXPECT_FALSE(journal_left(db));
}

TEST(StoreFailures, AReadOnlyFileServesReadsAndRefusesEveryWrite) {
    // As the application leaves it, and as an earlier version left it,
    // without the month index, which init_db cannot add to it then.
    for (const bool without_index : {false, true}) {
        SCOPED_TRACE(without_index ? "without the index" : "with the index");
        TempDir dir;
        const std::string db = dir.file("log.db");
        fill(db);
        if (without_index)
            exec(db, std::string("DROP INDEX ") + store::month_index::name);
        const std::string before = file_bytes(db);
        const std::string rows_before = contents(db);
        ASSERT_EQ(chmod(db.c_str(), 0444), 0);
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0); // reachable, not writable, for others

        std::vector<std::string> failures;
        const bool ran = run_unprivileged(
            [&](std::vector<std::string>& found) {
                for (const auto& op : operations()) {
                    try {
                        op.run(quick_store(db));
                        if (op.writes)
                            found.push_back(std::string(op.name) + " wrote to a read-only file");
                    } catch (const store::Error& e) {
                        if (!op.writes)
                            found.push_back(std::string(op.name) + " failed: " + e.what());
                        else if (e.kind() != store::Error::Kind::read_only)
                            found.push_back(std::string(op.name) +
                                            " failed, not as read-only: " + e.what());
                    }
                }
                if (quick_store(db).get_setting("name") != "Anna")
                    found.push_back("the profile cannot be read back");
                if (quick_store(db).month_entries({2024, 3}).size() != 1)
                    found.push_back("the month cannot be read back");
            },
            failures);
        if (!ran)
            GTEST_SKIP() << "no unprivileged user to make the file read-only for";
        for (const auto& f : failures)
            ADD_FAILURE() << f;
        EXPECT_EQ(file_bytes(db), before);
        EXPECT_EQ(contents(db), rows_before);
        EXPECT_FALSE(journal_left(db));
    }
}

TEST(StoreFailures, AFolderThatCannotBeWrittenGetsNoFile) {
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    const std::string db = dir.file("log.db");
    std::vector<std::string> failures;
    const bool ran = run_unprivileged(
        [&](std::vector<std::string>& found) {
            try {
                quick_store(db).init_db();
                found.push_back("init_db succeeded in a folder it cannot write");
            } catch (const store::Error& e) {
                if (e.kind() != store::Error::Kind::missing)
                    found.push_back(std::string("not as a file that cannot be opened: ") +
                                    e.what());
            }
        },
        failures);
    if (!ran)
        GTEST_SKIP() << "no unprivileged user to make the folder read-only for";
    for (const auto& f : failures)
        ADD_FAILURE() << f;
    EXPECT_FALSE(fs::exists(db));
}

TEST(StoreFailures, ATableWithOtherColumnsIsLeftAloneAndStatementsOnItFail) {
    TempDir dir;
    const std::string db = dir.file("log.db");
    exec(db, "CREATE TABLE arbeitseinsaetze (id INTEGER PRIMARY KEY, notiz TEXT);"
             "INSERT INTO arbeitseinsaetze VALUES (7, 'alt')");
    const auto schema = [&] { return column(db, "SELECT sql FROM sqlite_master ORDER BY name"); };
    const auto s = quick_store(db);
    s.init_db();
    const auto after_init = schema();
    EXPECT_EQ(after_init.front(),
              "CREATE TABLE arbeitseinsaetze (id INTEGER PRIMARY KEY, notiz TEXT)");

    // Only the delete names no column beyond the id.
    const std::set<std::string> failing = {"list_entries", "list_entries month", "month_entries",
                                           "insert_entry", "update_entry"};
    for (const auto& op : operations()) {
        const std::string name = op.name;
        if (failing.count(name))
            EXPECT_THROW(op.run(s), store::Error) << name;
        else
            EXPECT_NO_THROW(op.run(s)) << name;
    }
    EXPECT_EQ(schema(), after_init);
    EXPECT_EQ(column(db, "SELECT notiz FROM arbeitseinsaetze"), std::vector<std::string>{"alt"});
}

TEST(StoreFailures, WhenTheSecondProfileStatementFailsNeitherValueChanges) {
    TempDir dir;
    const std::string db = dir.file("log.db");
    fill(db);
    exec(db, "CREATE TRIGGER verein_gesperrt BEFORE INSERT ON einstellungen "
             "WHEN NEW.schluessel = 'verein' BEGIN SELECT RAISE(ABORT, 'verein gesperrt'); END");
    try {
        quick_store(db).save_profile("Bert", "FC");
        ADD_FAILURE() << "save_profile succeeded";
    } catch (const store::Error& e) {
        EXPECT_NE(std::string(e.what()).find("verein gesperrt"), std::string::npos) << e.what();
    }
    EXPECT_EQ(quick_store(db).get_setting("name"), "Anna");
    EXPECT_EQ(quick_store(db).get_setting("verein"), "TSV");
    EXPECT_FALSE(journal_left(db));
}

TEST(StoreFailures, WhenTheSecondCreateFailsTheNextInitCompletesTheSchema) {
    TempDir dir;
    const std::string db = dir.file("log.db");
    exec(db, "CREATE TABLE andere (x); CREATE INDEX einstellungen ON andere (x)");
    EXPECT_THROW(quick_store(db).init_db(), store::Error);
    EXPECT_EQ(column(db, "SELECT name FROM sqlite_master WHERE name = 'arbeitseinsaetze'").size(),
              1u);
    exec(db, "DROP INDEX einstellungen");
    quick_store(db).init_db();
    quick_store(db).save_profile("Anna", "TSV");
    EXPECT_EQ(quick_store(db).get_setting("name"), "Anna");
}

// Another connection holds a lock: the store waits its busy timeout, then
// fails without writing.
TEST(StoreFailures, ALockHeldElsewhereIsWaitedForThenFails) {
    struct Case {
        const char* begin;
        bool reads_work;
    };
    for (const Case& c : {Case{"BEGIN IMMEDIATE", true}, Case{"BEGIN EXCLUSIVE", false}}) {
        SCOPED_TRACE(c.begin);
        TempDir dir;
        const std::string db = dir.file("log.db");
        fill(db);
        const std::string rows_before = contents(db);

        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, c.begin, nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "INSERT INTO arbeitseinsaetze (datum) VALUES ('offen')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);

        const store::Store s(db, std::chrono::milliseconds(150));
        for (const auto& op : operations()) {
            const auto start = std::chrono::steady_clock::now();
            const bool expect_success = !op.writes && c.reads_work;
            try {
                op.run(s);
                EXPECT_TRUE(expect_success) << op.name << " succeeded despite the lock";
            } catch (const store::Error& e) {
                EXPECT_FALSE(expect_success) << op.name << ": " << e.what();
                EXPECT_EQ(e.kind(), store::Error::Kind::busy) << op.name << ": " << e.what();
                EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140))
                    << op.name << " gave up without waiting";
            }
        }
        if (c.reads_work) {
            EXPECT_EQ(s.list_entries().size(), 1u) << "an uncommitted row was visible";
        }
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        EXPECT_EQ(contents(db), rows_before);
        EXPECT_FALSE(journal_left(db));
    }
}

} // namespace
