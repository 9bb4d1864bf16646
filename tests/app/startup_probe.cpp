// Helper for the start-up test: starts the program as its entry point does,
// in the working directory and environment it is given, and at the first
// paint of the window closes it ("closed"), or first exports the statement
// of the current month from it ("export"). The program then ends as it does
// for the user; its exit status is this probe's.
#include "app/app.h"
#include "app/startup.h"

#include <QApplication>
#include <QTimer>
#include <cstring>

namespace {

class AtFirstPaint : public QObject {
public:
    explicit AtFirstPaint(bool export_first) : export_first_(export_first) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, [export_first = export_first_] {
                if (export_first)
                    for (QWidget* widget : QApplication::topLevelWidgets())
                        if (auto* window = qobject_cast<app::App*>(widget))
                            window->export_pdf();
                QApplication::closeAllWindows();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool export_first_;
    bool seen_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    AtFirstPaint at_first_paint(argc > 1 && std::strcmp(argv[1], "export") == 0);
    application.installEventFilter(&at_first_paint);
    return app::run();
}
