// Starts the program as its entry point does ("app"), a bare QMainWindow
// ("bare") or a QMainWindow showing one line of text ("text", which pays for
// the font system as every window with text does), and ends at the first
// paint of the window: at once ("app", "bare", "text"), or by closing the
// window, so that the program ends as it does for the user, after the day's
// copy ("app-closed"). The startup benchmark times whole runs of this program.
#include "app/startup.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const char* mode = argc > 1 ? argv[1] : "app";
    // Installed before the program's own, so it runs after the program's
    // work for the first paint (the day's copy begins then).
    const app::AfterFirstPaint at_first_paint([close = std::strcmp(mode, "app-closed") == 0] {
        if (close)
            QApplication::closeAllWindows();
        else
            std::_Exit(0);
    });

    if (std::strcmp(mode, "bare") != 0 && std::strcmp(mode, "text") != 0)
        return app::run();
    QMainWindow window;
    window.resize(1100, 800);
    if (std::strcmp(mode, "text") == 0)
        window.setCentralWidget(new QLabel(QStringLiteral("Einsatzbuch")));
    window.show();
    return QApplication::exec();
}
