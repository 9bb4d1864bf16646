// Helper for the crash test: writes statements to the path in argv[1] over
// and over until it is killed. Prints "ready" once it can draw and
// "written" after each statement.
#include "statement/statement.h"

#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    QGuiApplication app(argc, argv);
    std::vector<core::MonatsEintrag> entries;
    for (int i = 0; i < 60; ++i)
        entries.push_back(
            {std::string("2025-03-") + (i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1),
             "Neuer Eintrag " + std::to_string(i), 1.5});
    std::puts("ready");
    std::fflush(stdout);
    for (;;) {
        statement::write_statement(QString::fromLocal8Bit(argv[1]), "Neu", "TSV", 3, 2025, entries,
                                   QString());
        std::puts("written");
        std::fflush(stdout);
    }
}
