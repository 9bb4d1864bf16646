// Prints the full path at which the program in this folder looks for its logo.
#include "statement/resource_path.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::puts(statement::logo_path().toLocal8Bit().constData());
    return 0;
}
