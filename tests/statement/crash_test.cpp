// A statement writer killed with SIGKILL at random moments never leaves a
// damaged file at the statement's path: the earlier statement stays as it
// was, or a complete new statement has replaced it.
#include "tests/statement/pdf_reader.h"
#include "statement/statement.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <thread>

namespace {

TEST(CrashSafety, KilledWriterLeavesTheEarlierOrACompleteStatement) {
    QTemporaryDir dir;
    const QString path = dir.filePath("abrechnung.pdf");
    statement::write_statement(path, "Alt", "TSV", {2025, 3},
                               {{std::string("2025-03-01"), "Alter Eintrag", 1.0}}, QString());
    QByteArray current = pdf::bytes(path);

    // How long one statement takes here, so that the kills fall before,
    // inside and after writes whatever the build's speed.
    auto start_writer = [&](QProcess& writer) {
        writer.start(QStringLiteral(EINSATZBUCH_CRASH_WRITER), {path});
        return writer.waitForStarted(10000) && writer.waitForReadyRead(10000) &&
               writer.readLine().startsWith("ready");
    };
    auto stop_writer = [](QProcess& writer) {
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        return writer.waitForFinished(10000);
    };
    std::chrono::microseconds one_write{};
    {
        QProcess writer;
        ASSERT_TRUE(start_writer(writer));
        const auto begin = std::chrono::steady_clock::now();
        while (!writer.canReadLine())
            ASSERT_TRUE(writer.waitForReadyRead(20000));
        one_write = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - begin);
        ASSERT_TRUE(stop_writer(writer));
        current = pdf::bytes(path);
    }

    std::mt19937 random(20250305);
    std::uniform_int_distribution<long> delay_us(0, 3 * one_write.count());
    int unchanged = 0, replaced = 0, damaged = 0, leftovers = 0;
    const int rounds = 100;
    for (int round = 0; round < rounds; ++round) {
        QProcess writer;
        ASSERT_TRUE(start_writer(writer)) << "round " << round;
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ASSERT_TRUE(stop_writer(writer));

        const QByteArray now = pdf::bytes(path);
        if (now == current) {
            ++unchanged;
        } else if (now.startsWith("%PDF-") && now.trimmed().endsWith("%%EOF") &&
                   pdf::text(pdf::words(path))
                       .contains("Neuer Eintrag 59 1.50 GESAMTSUMME 90.00")) {
            ++replaced;
            current = now;
        } else {
            ++damaged;
            ADD_FAILURE() << "round " << round << ": damaged file of " << now.size() << " bytes";
            current = now;
        }
        // A killed writer may leave its unfinished temporary file beside the
        // statement, never at its path.
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files)) {
            if (name != QLatin1String("abrechnung.pdf")) {
                ++leftovers;
                QFile::remove(dir.filePath(name));
            }
        }
    }
    std::cout << "one statement takes " << one_write.count() / 1000
              << " ms; crash rounds: " << rounds << ", unchanged " << unchanged << ", replaced "
              << replaced << ", damaged " << damaged << ", temporary files left " << leftovers
              << '\n';
    EXPECT_EQ(damaged, 0);
    EXPECT_GT(replaced, 0);  // the kills did not all land before a write ended
    EXPECT_GT(unchanged, 0); // nor all between writes
}

} // namespace
