// What the window gives a screen reader beyond Qt's own accessibility: text
// fields that are read whole, the window's two columns as named panels
// instead of frames, the status line as the window's status bar (Orca's
// command that reads the status bar, Orca+Enter on the keypad pressed twice,
// repeats the last message), and messages spoken without moving the focus.
// Each piece works around a limit of Qt 6.4 as Orca 43 meets it; the
// comments at each piece say which.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

namespace app {

// Makes the interfaces below the ones assistive technology gets for every
// matching object, also for those made before; installing again changes
// nothing. Needs the QApplication.
void install_accessibility();

// Announces `container` as a panel named `name` (Qt reports a plain QFrame
// as a frame, the role of a top-level window, and Orca then takes the
// frame for the window: its title, "where am I" and the status bar search
// all stop there).
void mark_as_panel(QWidget* container, const QString& name);

// Speaks short messages through the screen reader while the keyboard focus
// stays where it is. Messages given during one turn of the event loop are
// spoken together, after the handler that gave them has finished, so that
// one does not cut off the other and a focus move made by the same handler
// is heard first.
//
// Qt 6.4 has no announcement event, and Orca 43 ignores changes of a plain
// label's text. What Orca 43 speaks unasked is an object of the
// notification role that becomes showing: this object is one, invisible
// and outside the Tab order, and each message makes it show again.
class Announcer : public QObject {
    Q_OBJECT
public:
    explicit Announcer(QObject* parent);

    void announce(const QString& text);

    // The message spoken last, which is also the object's accessible name.
    QString text() const { return text_; }

private:
    void speak_pending();

    QStringList pending_;
    QString text_;
};

} // namespace app
