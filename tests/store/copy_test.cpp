// Copies through SQLite's online backup: one committed state with every row,
// whatever the journal mode and however often others commit between steps;
// a copy that leaves nothing beside it and can be stopped; what a copy holds
// beside the entries now; and entries brought back from a copy exactly.
#include "store/copy.h"
#include "tests/store/store_fixture.h"

#include <climits>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using namespace store_test;
namespace fs = std::filesystem;

// A database with a profile and 1,000 entries of 200 characters (about 60
// pages), made by the store.
struct Source {
    TempDir dir;
    std::string db = dir.file("ehrenamt_daten.db");
    std::string copy = dir.file("kopie") + "/ehrenamt_daten_2025-03-10.db";

    Source() {
        const auto s = quick_store(db);
        s.init_db();
        s.save_profile("Erika Muster", "TSV Beispiel");
        exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                 "INSERT INTO arbeitseinsaetze (datum, taetigkeit, stunden) "
                 "SELECT '2025-03-01', printf('%.200c', 'x'), 1.5 FROM n");
        fs::create_directories(fs::path(copy).parent_path());
    }
};

// A save after each of the first steps of one page (in WAL mode after every
// step): each begins the copy afresh. The copy holds every row committed
// before it, in WAL mode too (whose rows are in the -wal file until a
// checkpoint), and is a file in rollback mode with nothing beside it.
TEST(Copy, EveryCommittedRowWhateverTheJournalModeAndTheSavesBetweenSteps) {
    struct Case {
        const char* journal_mode;
        bool reader_open; // a second connection holds the file open throughout
        int saves;        // after that many steps; WAL copies end under endless saves
    };
    for (const Case c : {Case{"DELETE", true, 4}, Case{"WAL", true, INT_MAX},
                         Case{"WAL", false, 4}}) {
        SCOPED_TRACE(std::string(c.journal_mode) + (c.reader_open ? ", held open" : ""));
        Source s;
        exec(s.db, std::string("PRAGMA journal_mode=") + c.journal_mode);
        std::optional<store::sql::Connection> reader;
        if (c.reader_open) {
            reader.emplace(s.db, 0);
            reader->exec("SELECT count(*) FROM arbeitseinsaetze");
        }
        int saves = 0;
        const store::Store store(s.db);
        const store::CopyOptions options{.pages_per_step = 1, .after_step = [&] {
                                             if (saves < c.saves) {
                                                 store.add_entry("2025-03-10", "während", 2);
                                                 ++saves;
                                             }
                                         }};
        ASSERT_EQ(store::copy_database(s.db, s.copy, options), store::Copied::complete);

        EXPECT_GE(saves, 4);
        EXPECT_EQ(all_rows(s.copy), all_rows(s.db));
        EXPECT_EQ(column(s.copy, "SELECT count(*) FROM arbeitseinsaetze"),
                  std::vector<std::string>{std::to_string(1000 + saves)});
        EXPECT_EQ(names_in(fs::path(s.copy).parent_path()),
                  std::set<std::string>{"ehrenamt_daten_2025-03-10.db"});
        EXPECT_EQ(column(s.copy, "PRAGMA journal_mode"), std::vector<std::string>{"delete"});
        EXPECT_EQ(column(s.copy, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    }
}

TEST(Copy, StopsAtTheNextStepAndFailsWithoutCreatingASource) {
    Source s;
    std::stop_source stop;
    int steps = 0;
    const store::CopyOptions options{.pages_per_step = 4, .stop = stop.get_token(),
                                     .after_step = [&] {
                                         if (++steps == 2)
                                             stop.request_stop();
                                     }};
    EXPECT_EQ(store::copy_database(s.db, s.copy, options), store::Copied::stopped);
    EXPECT_EQ(steps, 2);

    const std::string missing = s.dir.file("fehlt.db");
    EXPECT_THROW(store::copy_database(missing, s.copy), store::Error);
    EXPECT_THROW(store::holds_entries(missing, std::chrono::milliseconds(0)), store::Error);
    EXPECT_FALSE(fs::exists(missing));
}

// After a copy: three entries added, one removed, one changed in its value
// and one in its storage class alone. Restoring brings back exactly the
// copy's entries; the profile of now stays, and no id is given out twice.
TEST(Copy, ComparedWithNowAndBroughtBack) {
    Source s;
    ASSERT_EQ(store::copy_database(s.db, s.copy), store::Copied::complete);
    const auto copied = all_rows(s.copy);
    const store::Store store(s.db);
    for (int i = 0; i < 3; ++i)
        store.insert_entry("2025-03-11", "neu", 1);
    store.delete_entry(1);
    store.update_entry(2, "2025-03-02", "anders", 1.5);
    exec(s.db, "UPDATE arbeitseinsaetze SET taetigkeit = CAST(taetigkeit AS BLOB) WHERE id = 3");
    store.save_profile("Erika Neu", "TSV Beispiel");

    const auto comparison =
        store::compare_entries(s.copy, s.db, std::chrono::milliseconds(0));
    ASSERT_TRUE(comparison);
    EXPECT_EQ(comparison->entries, 1000);
    EXPECT_EQ(comparison->hours.text(), "1500.00");
    EXPECT_EQ(comparison->more, 1);
    EXPECT_EQ(comparison->fewer, 3);
    EXPECT_EQ(comparison->changed, 2);
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_FALSE(store::compare_entries(s.copy, s.db, std::chrono::milliseconds(0),
                                        stopped.get_token()));

    EXPECT_EQ(store::restore_entries(s.db, s.copy, std::chrono::milliseconds(0)), 1000);
    const auto restored = all_rows(s.db);
    EXPECT_EQ(std::vector(restored.begin(), restored.begin() + 1000),
              std::vector(copied.begin(), copied.begin() + 1000));
    EXPECT_EQ(store.get_setting("name"), "Erika Neu");
    EXPECT_EQ(store.insert_entry("2025-03-12", "danach", 1), 1004);
    const auto after = store::compare_entries(s.copy, s.db, std::chrono::milliseconds(0));
    EXPECT_EQ(after->fewer, 1);
    EXPECT_EQ(after->more + after->changed, 0);
}

// A copy that is gone or holds no entries table changes nothing, and no
// empty file takes the missing copy's name.
TEST(Copy, ARestoreThatFailsChangesNothing) {
    Source s;
    const auto before = all_rows(s.db);
    const std::string missing = s.dir.file("fehlt.db");
    EXPECT_THROW(store::restore_entries(s.db, missing, std::chrono::milliseconds(0)), store::Error);
    EXPECT_FALSE(fs::exists(missing));
    const std::string other = s.dir.file("fremd.db");
    exec(other, "CREATE TABLE notizen (text)");
    EXPECT_THROW(store::restore_entries(s.db, other, std::chrono::milliseconds(0)), store::Error);
    EXPECT_EQ(all_rows(s.db), before);
}

} // namespace
