// A process killed in the middle of saving leaves a sound database in which
// every insert that had returned is present.
#include "store/store.h"
#include "tests/store/store_fixture.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace store_test;

// Inserts entries numbered from `first` on, forever, and writes each number
// to `fd` once its insert has returned. Never returns.
[[noreturn]] void insert_until_killed(const std::string& db, std::int64_t first, int fd) {
    try {
        const store::Store s(db);
        for (std::int64_t n = first;; ++n) {
            s.insert_entry("2024-03-05", std::to_string(n), 1.0);
            if (write(fd, &n, sizeof n) != sizeof n)
                _exit(2);
        }
    } catch (...) {
        _exit(1);
    }
}

TEST(StoreCrashSafety, InsertsThatReturnedSurviveAKillAtAnyMoment) {
    TempDir dir;
    const std::string db = dir.file("log.db");
    quick_store(db).init_db();

    // How long one insert takes here (fsync included), so that the kills
    // land anywhere within the next few inserts.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i)
        quick_store(db).insert_entry("2024-03-05", "Eichung", 1.0);
    const auto per_insert = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now() - start) /
                            5;

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delay_us(0, 3 * per_insert.count());
    SCOPED_TRACE("seed " + std::to_string(seed));

    constexpr int rounds = 100;
    int corrupt = 0;
    int lost = 0;
    int reported_total = 0;
    int interrupted = 0;
    for (int round = 0; round < rounds; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            insert_until_killed(db, std::int64_t{round} * 1'000'000, fds[1]);
        }
        close(fds[1]);
        // Wait for the first insert to return, then kill somewhere later on.
        std::vector<std::int64_t> reported;
        std::int64_t n;
        if (read(fds[0], &n, sizeof n) == sizeof n)
            reported.push_back(n);
        usleep(static_cast<useconds_t>(delay_us(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;

        while (read(fds[0], &n, sizeof n) == sizeof n)
            reported.push_back(n);
        close(fds[0]);
        reported_total += static_cast<int>(reported.size());

        // A journal left behind means the kill hit a write in progress; the
        // first connection after the kill rolls it back.
        if (std::filesystem::exists(db + "-journal"))
            ++interrupted;
        if (column(db, "PRAGMA integrity_check") != std::vector<std::string>{"ok"})
            ++corrupt;
        const auto stored = column(db, "SELECT taetigkeit FROM arbeitseinsaetze");
        const std::set<std::string> present(stored.begin(), stored.end());
        for (std::int64_t r : reported)
            if (!present.count(std::to_string(r)))
                ++lost;
    }
    std::cout << "crash safety: " << rounds << " kills at up to " << 3 * per_insert.count()
              << " us after an insert, " << interrupted << " in the middle of a write, "
              << reported_total << " inserts reported, " << corrupt << " corrupt databases, "
              << lost << " lost rows\n";
    RecordProperty("reported_inserts", reported_total);
    EXPECT_EQ(corrupt, 0);
    EXPECT_EQ(lost, 0);
}

} // namespace
