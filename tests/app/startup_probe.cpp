// Helper for the start-up test: starts the program as its entry point does,
// in the working directory and environment it is given, and at the first
// paint of the window closes it ("closed"), or first exports the statement
// of the current month from it ("export"). The program then ends as it does
// for the user; its exit status is this probe's.
#include "app/app.h"
#include "app/startup.h"

#include <QApplication>
#include <cstring>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const app::AfterFirstPaint at_first_paint(
        [export_first = argc > 1 && std::strcmp(argv[1], "export") == 0] {
            if (export_first)
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (auto* window = qobject_cast<app::App*>(widget))
                        window->export_pdf();
            QApplication::closeAllWindows();
        });
    return app::run();
}
