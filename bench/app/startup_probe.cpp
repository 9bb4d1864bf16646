// Starts the real window ("app"), a bare QMainWindow ("bare") or a
// QMainWindow showing one line of text ("text", which pays for the font
// system as every window with text does), waits until the first
// paint of the window has been done, and ends the process at once. The
// startup benchmark times whole runs of this program.
#include "app/app.h"
#include "statement/resource_path.h"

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
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // Ends once the whole paint pass that this event belongs to is done.
            QTimer::singleShot(0, [] { std::_Exit(0); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    FirstPaint first_paint;
    application.installEventFilter(&first_paint);

    std::unique_ptr<QMainWindow> window;
    const char* mode = argc > 1 ? argv[1] : "app";
    if (std::strcmp(mode, "bare") == 0 || std::strcmp(mode, "text") == 0) {
        window = std::make_unique<QMainWindow>();
        window->resize(1100, 800);
        if (std::strcmp(mode, "text") == 0)
            window->setCentralWidget(new QLabel(QStringLiteral("Einsatzbuch")));
    } else {
        statement::logo_path();
        window = std::make_unique<app::App>();
    }
    window->show();
    return QApplication::exec();
}
