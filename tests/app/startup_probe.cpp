// Helper for the start-up test: starts the program as its entry point does,
// in the working directory and environment it is given, and at the first
// paint of the window closes it ("closed"), sends the process SIGTERM as
// the desktop's log-out does ("terminated"), or first exports the statement
// of the current month from it ("export"). The program then ends as it does
// for the user; its exit status is this probe's.
#include "app/app.h"
#include "app/startup.h"

#include <QApplication>
#include <csignal>
#include <string>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    const app::AfterFirstPaint at_first_paint([&mode] {
        if (mode == "terminated")
            return static_cast<void>(std::raise(SIGTERM));
        if (mode == "export")
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* window = qobject_cast<app::App*>(widget))
                    window->export_pdf();
        QApplication::closeAllWindows();
    });
    return app::run();
}
