#include "app/accessible.h"

#include "app/status_line.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QVariant>

namespace app {
namespace {

// The dynamic property that gives a widget one of the roles below.
constexpr char role_property[] = "einsatzbuch_accessible_role";

// A single-line field as Qt 6.4's own interface shows it, with one change:
// the text-attributes query answers with a run over the whole text. Qt's
// line edit (QAccessibleLineEdit::attributes in Qt 6.4.2) answers it with an
// empty run at the asked offset, and Orca 43 puts the field's line together
// from those runs, so it dropped the last character ("2026-12-1" for
// 2026-12-14, "2" for the wrong input "2h"). Once a Qt release answers with
// the whole run, AccessibleTest.QtsOwnInterfacesStillNeedTheWorkarounds
// fails and this class can go. Fields that hide their text (passwords) keep
// Qt's interface.
class LineEditAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit LineEditAccessible(QLineEdit* field)
        : QAccessibleWidget(field, QAccessible::EditableText) {}

    QLineEdit* field() const { return static_cast<QLineEdit*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The value is the text; the description, when none is set, is the
    // tooltip (as for every widget) and then the placeholder, as in Qt's.
    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Value)
            return field()->text();
        QString text = QAccessibleWidget::text(type);
        if (text.isEmpty() && type == QAccessible::Description)
            text = field()->placeholderText();
        return text;
    }
    void setText(QAccessible::Text type, const QString& text) override {
        if (type == QAccessible::Value)
            field()->setText(text);
        else
            QAccessibleWidget::setText(type, text);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = field()->isReadOnly();
        state.editable = !field()->isReadOnly();
        state.selectableText = true;
        return state;
    }

    // QAccessibleTextInterface
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index != 0 || !field()->hasSelectedText())
            return;
        *start = field()->selectionStart();
        *end = field()->selectionEnd();
    }
    int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0)
            field()->deselect();
    }
    void setSelection(int index, int start, int end) override {
        if (index == 0)
            field()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return field()->cursorPosition(); }
    void setCursorPosition(int position) override { field()->setCursorPosition(position); }
    QString text(int start, int end) const override {
        return field()->text().mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(field()->text().size()); }

    // Measured from the cursor, whose rectangle the field tells; the
    // characters in between are measured in the field's font.
    QRect characterRect(int offset) const override {
        const QString text = field()->text();
        if (offset < 0 || offset >= text.size())
            return {};
        const QFontMetrics metrics(field()->font());
        const QRect cursor = field()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int x = cursor.x() + metrics.horizontalAdvance(text.left(offset)) -
                      metrics.horizontalAdvance(text.left(field()->cursorPosition()));
        const QRect rect(x, cursor.y(), metrics.horizontalAdvance(text.at(offset)),
                         metrics.height());
        return {field()->mapToGlobal(rect.topLeft()), rect.size()};
    }
    int offsetAtPoint(const QPoint& point) const override {
        return field()->cursorPositionAt(field()->mapFromGlobal(point));
    }
    void scrollToSubstring(int start, int end) override {
        field()->setCursorPosition(end);
        field()->setCursorPosition(start);
    }
    // The workaround: one run without attributes over the whole text.
    QString attributes(int offset, int* start, int* end) const override {
        const int count = characterCount();
        if (offset < 0 || offset > count) {
            *start = *end = -1;
            return {};
        }
        *start = 0;
        *end = count;
        return {};
    }

    // QAccessibleEditableTextInterface, through the field's own editing so
    // that its undo keeps track.
    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString& text) override {
        field()->setCursorPosition(offset);
        field()->insert(text);
    }
    void replaceText(int start, int end, const QString& text) override {
        field()->setSelection(start, end - start);
        field()->insert(text);
    }
};

// A label that holds the window's last message, announced as its status
// bar, so that Orca's "read status bar" command repeats the message.
class StatusBarAccessible : public QAccessibleWidget {
public:
    explicit StatusBarAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::StatusBar) {}

    QString text(QAccessible::Text type) const override {
        QString text = QAccessibleWidget::text(type);
        if (text.isEmpty() && type == QAccessible::Name)
            text = static_cast<QLabel*>(widget())->text();
        return text;
    }
};

class AnnouncerAccessible : public QAccessibleObject {
public:
    explicit AnnouncerAccessible(Announcer* announcer) : QAccessibleObject(announcer) {}

    QAccessible::Role role() const override { return QAccessible::Notification; }
    QString text(QAccessible::Text type) const override {
        return type == QAccessible::Name ? static_cast<Announcer*>(object())->text() : QString();
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = true; // nothing shows on the screen: the words are the message
        return state;
    }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(object()->parent());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

// Whether a message would be heard whole now: no modal widget is open and
// `window` is the active window.
bool can_be_heard(const QWidget* window) {
    return !QApplication::activeModalWidget() && window->isActiveWindow();
}

// Qt asks once per class of the object, the most derived first; the object's
// type answers at the first question.
QAccessibleInterface* make_interface(const QString&, QObject* object) {
    if (auto* announcer = qobject_cast<Announcer*>(object))
        return new AnnouncerAccessible(announcer);
    // Known by its type: its interface is made while it is being built.
    if (auto* status = qobject_cast<StatusLine*>(object))
        return new StatusBarAccessible(status);
    if (auto* field = qobject_cast<QLineEdit*>(object)) {
        if (field->echoMode() == QLineEdit::Normal &&
            field->objectName() != QLatin1String("qt_spinbox_lineedit"))
            return new LineEditAccessible(field);
        return nullptr;
    }
    const QVariant role = object->property(role_property);
    if (auto* frame = qobject_cast<QFrame*>(object); frame && role.isValid())
        return new QAccessibleWidget(frame, static_cast<QAccessible::Role>(role.toInt()));
    return nullptr;
}

} // namespace

void install_accessibility() {
    QAccessible::installFactory(make_interface); // Qt keeps each factory once
}

void mark_as_panel(QWidget* container, const QString& name) {
    container->setProperty(role_property, static_cast<int>(QAccessible::Grouping));
    container->setAccessibleName(name);
}

Announcer::Announcer(QWidget* window) : QObject(window), window_(window) {
    // Precise: a coarse timer may fire a twentieth of its time early.
    settle_.setTimerType(Qt::PreciseTimer);
    settle_.setSingleShot(true);
    settle_.setInterval(settle_delay);
    connect(&settle_, &QTimer::timeout, this, [this] {
        if (can_be_heard(window_))
            speak_pending();
        else
            reconsider();
    });
    fallback_.setTimerType(Qt::PreciseTimer);
    fallback_.setSingleShot(true);
    fallback_.setInterval(fallback_delay);
    connect(&fallback_, &QTimer::timeout, this, [this] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Its closing starts the wait anew; until then it is looked at
            // again after each wait.
            watch_modal(modal);
            fallback_.start();
            return;
        }
        speak_pending();
    });
    window_->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &Announcer::reconsider);
}

void Announcer::announce(const QString& text) {
    if (text.isEmpty())
        return;
    if (pending_.isEmpty() && !holding_)
        QMetaObject::invokeMethod(this, &Announcer::try_speak, Qt::QueuedConnection);
    pending_ << text;
}

bool Announcer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::WindowActivate) {
        reconsider();
    } else if (watched == modal_ && event->type() == QEvent::Hide) {
        modal_->removeEventFilter(this);
        modal_ = nullptr;
        if (holding_)
            fallback_.start(); // counted from the dialog's closing
        // Qt takes the widget off its modal stack after this event.
        QMetaObject::invokeMethod(this, &Announcer::reconsider, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void Announcer::try_speak() {
    if (holding_ || pending_.isEmpty())
        return;
    if (can_be_heard(window_)) {
        speak_pending();
        return;
    }
    holding_ = true;
    fallback_.start();
    reconsider();
}

void Announcer::reconsider() {
    if (!holding_)
        return;
    if (QWidget* modal = QApplication::activeModalWidget()) {
        watch_modal(modal);
        settle_.stop();
    } else if (window_->isActiveWindow() && !settle_.isActive()) {
        // The window's activation event comes before Qt reports its focus
        // widget: the wait puts the message behind both reports, so that
        // Orca 43 queues it after its words for the window coming back.
        settle_.start();
    }
}

void Announcer::watch_modal(QWidget* modal) {
    if (modal == modal_)
        return;
    if (modal_)
        modal_->removeEventFilter(this);
    modal_ = modal;
    modal_->installEventFilter(this);
}

void Announcer::speak_pending() {
    settle_.stop();
    fallback_.stop();
    holding_ = false;
    if (modal_) {
        modal_->removeEventFilter(this);
        modal_ = nullptr;
    }
    if (pending_.isEmpty())
        return;
    text_ = pending_.join(QLatin1Char(' '));
    pending_.clear();
    // Name first, then the showing: Orca reads the name when it sees the
    // object show.
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#warning "Qt 6.8 has QAccessibleAnnouncementEvent (https://doc.qt.io/qt-6/qaccessibleannouncementevent.html): send it here instead of the notification object once the screen readers in use speak it"
#endif
    QAccessibleEvent name_changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&name_changed);
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

} // namespace app
