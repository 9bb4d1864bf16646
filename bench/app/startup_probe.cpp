// Starts the program as its entry point does ("app"), a bare QMainWindow
// ("bare") or a QMainWindow showing one line of text ("text", which pays for
// the font system as every window with text does), and ends once the first
// painted frame of the window has reached the display: at once ("app",
// "bare", "text"), or by closing the window, so that the program ends as it
// does for the user ("app-closed"). The startup benchmark times whole runs
// of this program.
//
// On X11 (the xcb platform) a paint only fills the window's backing store;
// its flush queues requests in the X connection, which Qt sends later. A
// round trip to the X server after the paint pass sends them and waits until
// the server has carried them out, so that the run ends with the frame on
// the server's screen, for every mode alike.
#include "app/startup.h"

#include <QApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QMainWindow>
#include <QTranslator>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

// Sends what the X connection holds and waits for the server to answer a
// request sent after it, which it does once it has carried out all before.
// Nothing to wait for on a platform without a display server (offscreen).
void wait_for_display() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const char* mode = argc > 1 ? argv[1] : "app";
    // Installed before the program's own, so it runs after the program's
    // work for the first paint (the day's copy begins then).
    const app::AfterFirstPaint at_first_paint([close = std::strcmp(mode, "app-closed") == 0] {
        wait_for_display();
        if (close)
            QApplication::closeAllWindows();
        else
            std::_Exit(0);
    });

    if (std::strcmp(mode, "bare") != 0 && std::strcmp(mode, "text") != 0) {
        // As main.cpp does.
        QTranslator qt_texts;
        if (qt_texts.load(QStringLiteral("qtbase_de"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QApplication::installTranslator(&qt_texts);
        return app::run();
    }
    QMainWindow window;
    window.resize(1100, 800);
    if (std::strcmp(mode, "text") == 0)
        window.setCentralWidget(new QLabel(QStringLiteral("Einsatzbuch")));
    window.show();
    return QApplication::exec();
}
