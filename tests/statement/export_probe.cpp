// Helper for the export test: runs the export of the month in argv[1] of the
// year in argv[2] on the real defaults of its own environment (the database
// in its working directory, HOME, okular through PATH) and prints the result
// as "<success>|<text>". An error goes to stderr with exit status 2.
#include "statement/export.h"

#include <QGuiApplication>
#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3)
        return 3;
    QGuiApplication app(argc, argv);
    try {
        const statement::ExportResult result =
            statement::erstelle_und_oeffne_pdf(std::stoi(argv[1]), std::stoi(argv[2]));
        std::printf("%d|%s\n", result.success ? 1 : 0, result.text.toUtf8().constData());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
}
