#include "app.h"
#include "resource_path.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <exception>
#include <iostream>
#include <memory>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Qt's own texts (context menus, standard buttons) in German, whatever the
    // system's language; without the translation package they stay English.
    QTranslator qt_texts;
    if (qt_texts.load(QStringLiteral("qtbase_de"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qt_texts);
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
