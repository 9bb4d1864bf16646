// What the window gives a screen reader beyond Qt's own accessibility: text
// fields that are read whole, the window's two columns as named panels
// instead of frames, the status line as the window's status bar (Orca's
// command that reads the status bar, Orca+Enter on the keypad pressed twice,
// repeats the last message), and messages spoken without moving the focus.
// Each piece works around a limit of Qt 6.4 as Orca 43 meets it; the
// comments at each piece say which.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>

class QAbstractItemView;
class QMenu;
class QPoint;
class QWidget;

namespace app {

// Makes the interfaces below the ones assistive technology gets for every
// matching object, also for those made before, and keeps the keypad's Enter
// to the screen reader (below); installing again changes nothing. Needs the
// QApplication.
void install_accessibility();

// While an assistive technology is active, the keypad's Enter key never
// acts in the program: it saves, loads, presses and exports nothing; the
// Return key does all of it, as always.
//
// Keypad Enter is Orca's "where am I" key (Orca+keypad Enter reads the
// title and, pressed twice, the status bar). Qt hands every key to the
// screen reader first and waits a fixed 100 ms for its answer
// (QSpiApplicationAdaptor::eventFilter, qspiapplicationadaptor.cpp); an
// answer that comes later, as on a busy machine, lets the key through to the
// focused widget, which takes it for Return: the field saved, the list
// loaded its row, a button exported again. A key the screen reader is asked
// about reaches the widgets afterwards as a posted, not spontaneous, event:
// that is the one held back here, so that the screen reader still gets the
// key itself.
//
// The same wait puts keys out of turn: shortcuts see each key at once, the
// widgets only after the answer. With Alt+D, D's shortcut can open the
// Datei menu before Alt's own press reaches the widgets; that press then
// reaches the open menu, which closes on Alt, and the letter meant for the
// menu's item goes to the window. Such a late Alt press is dropped as well
// (install_accessibility's filter), so that Alt and a letter under a screen
// reader open a menu as they do without one.
bool keypad_enter_held_back(const QEvent* event);

// Shows the context menu `menu`, named by its accessible name, at `at`
// (global) without waiting for it, with its first item chosen, as a screen
// reader hears it: "Eintrag Menü, Bearbeiten, F2". The menu deletes itself
// once closed.
void open_menu(QMenu* menu, const QPoint& at);
// Reports the open menu bar menu `menu` as focused while no item is chosen,
// so that a screen reader names it ("Datei Popup-Menü"): Qt reports a menu
// only once an item is chosen (see app/qt_workarounds.h).
void report_menu(QMenu* menu);
// Reports the chosen item of the menu bar menu `menu` again once it has
// opened from its neighbour (Left or Right in an open menu). Qt reports the
// new menu's first item before the focus goes back to the window as the old
// menu closes, and Orca 43 then reads the window instead of the item. A menu
// opened otherwise (Alt and its letter, F10, the mouse) is reported by Qt
// alone.
void follow_menu(QMenu* menu);

// The name a menu item is read by when it differs from its text: the
// QAction's dynamic property holds it as a QString (the undo step's spoken
// form); the item's shortcut follows in German words either way.
inline constexpr char spoken_property[] = "einsatzbuch_spoken";

// Announces `container` as a panel named `name` (Qt reports a plain QFrame
// as a frame, the role of a top-level window, and Orca then takes the
// frame for the window: its title, "where am I" and the status bar search
// all stop there; see app/qt_workarounds.h).
void mark_as_panel(QWidget* container, const QString& name);

// Called as `view` takes the keyboard focus: reports its current item as
// focused once the event loop has run, behind Qt's report of the view
// itself, which names the list without the row the keys are on (see
// app/qt_workarounds.h).
void report_current_item(QAbstractItemView* view);

// Speaks short messages through the screen reader while the keyboard focus
// stays where it is. Messages given during one turn of the event loop are
// spoken together, after the handler that gave them has finished, so that
// one does not cut off the other and a focus move made by the same handler
// is heard first.
//
// Qt before 6.8 has no announcement event (QAccessibleAnnouncementEvent came
// with Qt 6.8; accessible.cpp warns when built with it), and Orca 43 ignores
// changes of a plain label's text. What Orca 43 speaks unasked is an object of the
// notification role that becomes showing: this object is one, invisible
// and outside the Tab order, and each message makes it show again.
//
// A message goes out only when it can be heard whole. Orca 43 queues what
// it is told, but stops all speech at each key and when the window it
// presents is deactivated. A message sent as a modal dialog opens comes
// before the dialog's words, and the key that answers the dialog stops what
// is left; one sent as a dialog closes is stopped by the dialog's
// deactivation when that comes after it (a window manager that moves the
// activation slowly). So while a modal widget is open or `window` is not the
// active window, messages are held, and later ones joined to them. Once
// `window` is active again and has reported its focus, they are sent after
// `settle_delay` and heard after Orca's words for the window coming back.
// When no activation comes (a window manager that does not activate the
// window, a user gone to another program), they are sent `fallback_delay`
// after the last modal widget closed, or after they were held when there
// was none.
class Announcer : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds settle_delay{150};
    static constexpr std::chrono::milliseconds fallback_delay{1000};

    explicit Announcer(QWidget* window);

    void announce(const QString& text);

    // The message spoken last, which is also the object's accessible name.
    QString text() const { return text_; }

    // Whether messages wait for the window to come back.
    bool holding() const { return holding_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs once after the handler that gave the first pending message.
    void try_speak();
    // The window, a modal widget or the focus changed while holding.
    void reconsider();
    void watch_modal(QWidget* modal);
    void speak_pending();

    QWidget* window_;
    QStringList pending_;
    QString text_;
    bool holding_ = false;
    QTimer settle_;
    QTimer fallback_;
    QPointer<QWidget> modal_; // the modal widget whose closing is watched
};

} // namespace app
