#include "app.h"
#include "resource_path.h"

#include <QApplication>
#include <exception>
#include <iostream>
#include <memory>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    statement::logo_path(); // fixed once, before the working directory could change

    std::unique_ptr<app::App> window;
    try {
        window = std::make_unique<app::App>();
    } catch (const std::exception& error) {
        std::cerr << "einsatzbuch: " << error.what() << '\n';
        return 1;
    }
    window->show();
    return QApplication::exec();
}
