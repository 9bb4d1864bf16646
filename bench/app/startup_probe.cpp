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
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

class FirstPaint : public QObject {
public:
    explicit FirstPaint(bool close) : close_(close) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // Once the whole paint pass that this event belongs to is done.
            if (close_)
                QTimer::singleShot(0, [] { QApplication::closeAllWindows(); });
            else
                QTimer::singleShot(0, [] { std::_Exit(0); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool close_;
    bool seen_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const char* mode = argc > 1 ? argv[1] : "app";
    FirstPaint first_paint(std::strcmp(mode, "app-closed") == 0);
    application.installEventFilter(&first_paint);

    if (std::strcmp(mode, "bare") != 0 && std::strcmp(mode, "text") != 0)
        return app::run();
    QMainWindow window;
    window.resize(1100, 800);
    if (std::strcmp(mode, "text") == 0)
        window.setCentralWidget(new QLabel(QStringLiteral("Einsatzbuch")));
    window.show();
    return QApplication::exec();
}
