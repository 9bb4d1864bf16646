#include "app/startup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Qt's own texts (context menus, standard buttons) in German, whatever the
    // system's language; without the translation package they stay English.
    QTranslator qt_texts;
    if (qt_texts.load(QStringLiteral("qtbase_de"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qt_texts);
    return app::run();
}
