// Restoring a copy: the state before is kept as a copy of its own, listed
// first, and restoring that one undoes the restore; a second window on the
// database refuses it, and nothing changes then.
#include "backup/daily.h"
#include "backup/restore.h"
#include "tests/store/store_fixture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace store_test;
using namespace std::chrono;
namespace fs = std::filesystem;

constexpr year_month_day march_10 = 2025y / March / 10d;
constexpr milliseconds no_wait{0};

struct Fixture {
    TempDir dir;
    std::string db = dir.file("ehrenamt_daten.db");
    fs::path folder = dir.path() / "Sicherungen";
    store::Store store = quick_store(db);

    Fixture() {
        store.init_db();
        store.insert_entry("2025-03-01", "Training", 1.5);
        store.insert_entry("2025-03-02", "Platzpflege", 2);
    }
};

std::vector<std::string> names(const std::vector<backup::CopyFile>& copies) {
    std::vector<std::string> all;
    for (const auto& copy : copies)
        all.push_back(copy.path.filename().string());
    return all;
}

TEST(Restore, KeepsTheStateBeforeWhichUndoesIt) {
    Fixture f;
    const auto day_copy = backup::daily_backup(f.db, f.folder, 2025y / March / 9d).copy;
    ASSERT_TRUE(day_copy);
    const auto copied = all_rows(f.db);
    f.store.insert_entry("2025-03-10", "danach", 3);
    f.store.delete_entry(1);
    const auto now = all_rows(f.db);

    backup::WindowLock lock(f.db);
    const auto restored = backup::restore(lock, f.db, f.folder, *day_copy, march_10, no_wait);
    EXPECT_EQ(restored.entries, 2);
    EXPECT_EQ(restored.before.filename(), "ehrenamt_daten_2025-03-10_vor_Wiederherstellung_1.db");
    const auto back = all_rows(f.db);
    EXPECT_EQ(std::vector(back.begin(), back.begin() + 2),
              std::vector(copied.begin(), copied.begin() + 2));
    EXPECT_EQ(all_rows(restored.before.string()), now);

    const auto listed = backup::copies_in(f.folder);
    EXPECT_EQ(names(listed), (std::vector<std::string>{
                                 "ehrenamt_daten_2025-03-10_vor_Wiederherstellung_1.db",
                                 "ehrenamt_daten_2025-03-09.db"}));
    const auto undone = backup::restore(lock, f.db, f.folder, listed[0].path, march_10, no_wait);
    EXPECT_EQ(undone.before.filename(), "ehrenamt_daten_2025-03-10_vor_Wiederherstellung_2.db");
    EXPECT_EQ(all_rows(f.db), now);
    EXPECT_EQ(backup::copies_in(f.folder).front().before_restore, 2);
}

// Another window's lock, in this process or another: no copy of the state
// before, no entry replaced. Once that window is closed, the restore works.
TEST(Restore, RefusedWhileAnotherWindowHasTheDatabaseOpen) {
    Fixture f;
    const auto copy = backup::daily_backup(f.db, f.folder, march_10).copy;
    ASSERT_TRUE(copy);
    f.store.insert_entry("2025-03-10", "danach", 3);
    const auto now = all_rows(f.db);
    backup::WindowLock mine(f.db);
    auto other = std::make_unique<backup::WindowLock>(f.db);
    try {
        backup::restore(mine, f.db, f.folder, *copy, march_10, no_wait);
        ADD_FAILURE() << "restored beside a second window";
    } catch (const backup::Error& error) {
        EXPECT_STREQ(error.what(), "ein anderes Fenster von Einsatzbuch hat diese Daten offen");
    }
    EXPECT_EQ(all_rows(f.db), now);
    EXPECT_EQ(backup::copies_in(f.folder).size(), 1u);

    other.reset();

    // A window of another process: a child holding the lock until told.
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    char byte = 1;
    if (child == 0) {
        ::close(done[1]);
        const backup::WindowLock held(f.db);
        const bool told = ::write(ready[1], &byte, 1) == 1 && ::read(done[0], &byte, 1) >= 0;
        ::_exit(told ? 0 : 1);
    }
    ::close(done[0]);
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_THROW(backup::restore(mine, f.db, f.folder, *copy, march_10, no_wait), backup::Error);
    EXPECT_EQ(all_rows(f.db), now);
    ::close(done[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(ready[0]);
    ::close(ready[1]);

    EXPECT_EQ(backup::restore(mine, f.db, f.folder, *copy, march_10, no_wait).entries, 2);
    backup::WindowLock later(f.db); // the lock is shared again after the restore
    EXPECT_THROW(backup::restore(mine, f.db, f.folder, *copy, march_10, no_wait), backup::Error);
}

} // namespace
