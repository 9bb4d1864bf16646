#include "app/app.h"
#include "app/dark_mode.h"
#include "app/environment.h"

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
    app::apply_dark_mode();

    std::unique_ptr<app::App> window;
    try {
        // The real world: DB_NAME in the working directory, Qt's dialogs, the
        // system clock, the logo's path fixed now, the home folder, okular.
        window = std::make_unique<app::App>(app::Environment::standard());
    } catch (const std::exception& error) {
        std::cerr << "einsatzbuch: " << error.what() << '\n';
        return 1;
    }
    window->show();
    return QApplication::exec();
}
