#include "app/accessible.h"

#include "app/message.h"
#include "app/qt_workarounds.h"
#include "app/status_line.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QTimer>
#include <QVariant>
#include <algorithm>

namespace app {
namespace {

#if EINSATZBUCH_QT_FRAME_ROLE
// The dynamic property that gives a widget one of the roles below.
constexpr char role_property[] = "einsatzbuch_accessible_role";
#endif

#if EINSATZBUCH_QT_LINE_EDIT_RUNS
// A single-line field as Qt 6.4's own interface shows it, with one change:
// the text-attributes query answers with a run over the whole text. Qt's
// line edit (QAccessibleLineEdit::attributes in Qt 6.4.2) answers it with an
// empty run at the asked offset, and Orca 43 puts the field's line together
// from those runs, so it dropped the last character ("2026-12-1" for
// 2026-12-14, "2" for the wrong input "2h"); see app/qt_workarounds.h.
// Fields that hide their text (passwords) keep Qt's interface.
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
#endif

// A label that holds the window's last message, announced as its status
// bar, so that Orca's "read status bar" command repeats the message.
// The message is read in its spoken form, as it was announced; what the
// status line shows stays whole for the eye and in its tooltip.
class StatusBarAccessible : public QAccessibleWidget {
public:
    explicit StatusBarAccessible(StatusLine* line) : QAccessibleWidget(line, QAccessible::StatusBar) {}

    QString text(QAccessible::Text type) const override {
        // No description: a widget's is its tooltip, here the message as
        // shown, path and all, which Orca would read after the spoken one.
        if (type == QAccessible::Description)
            return {};
        QString text = QAccessibleWidget::text(type);
        if (text.isEmpty() && type == QAccessible::Name)
            text = static_cast<StatusLine*>(widget())->spoken();
        return text;
    }
};

// A menu item as Qt 6.4's own interface shows it (QAccessibleMenuItem, which
// Qt does not export), with its shortcut in its name, in German words:
// "Beenden, Steuerung Q". Orca 43 reads no shortcut of a Qt menu item: it
// looks for one in GTK's form of the key binding, which Qt does not give.
// An item's name can also be a spoken form of its own (spoken_property).
class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit MenuItemAccessible(QAction* action) : action_(action) {}

    bool isValid() const override { return action_ && owner(); }
    QObject* object() const override { return action_; }
    QWindow* window() const override {
        QWidget* menu = owner();
        return menu ? menu->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(owner());
    }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && action_->menu() ? QAccessible::queryAccessibleInterface(action_->menu())
                                             : nullptr;
    }
    int childCount() const override { return action_->menu() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == action_->menu() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* menu = child(0);
        return menu && menu->rect().contains(x, y) ? menu : nullptr;
    }
    QAccessible::Role role() const override {
        return action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QRect rect() const override {
        QWidget* menu = owner();
        QRect area;
        if (auto* bar = qobject_cast<QMenuBar*>(menu))
            area = bar->actionGeometry(action_);
        else if (auto* popup = qobject_cast<QMenu*>(menu))
            area = popup->actionGeometry(action_);
        return menu ? area.translated(menu->mapToGlobal(QPoint(0, 0))) : area;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        QWidget* menu = owner();
        if (!menu || !menu->isVisible() || !action_->isVisible())
            state.invisible = true;
        if (auto* bar = qobject_cast<QMenuBar*>(menu))
            state.focused = bar->activeAction() == action_;
        else if (auto* popup = qobject_cast<QMenu*>(menu))
            state.focused = popup->activeAction() == action_;
        if (menu && menu->style()->styleHint(QStyle::SH_Menu_MouseTracking))
            state.hotTracked = true;
        if (action_->isSeparator() || !action_->isEnabled())
            state.disabled = true;
        if (action_->isCheckable())
            state.checkable = true;
        if (action_->isChecked())
            state.checked = true;
        return state;
    }
    QString text(QAccessible::Text type) const override {
        if (type != QAccessible::Name)
            return {};
        const QString text = action_->text();
        const qsizetype tab = text.indexOf(QLatin1Char('\t'));
        const QVariant spoken = action_->property(spoken_property);
        QString name = spoken.isValid() ? spoken.toString() : without_mnemonic(text.left(tab));
        // The shortcut as the menu shows it: after a tab in the text, or the
        // action's own.
        QString keys = tab >= 0 ? text.mid(tab + 1)
                                : action_->shortcut().toString(QKeySequence::NativeText);
        if (keys.isEmpty() && qobject_cast<QMenuBar*>(owner())) {
            const QString mnemonic = QKeySequence::mnemonic(text).toString(QKeySequence::NativeText);
            keys = mnemonic;
        }
        if (!keys.isEmpty())
            name += QStringLiteral(", ") + spoken_form(keys);
        // A context menu is not read by Orca 43 when it opens (it is no child
        // of the widget it belongs to): its first item names it.
        if (auto* popup = qobject_cast<QMenu*>(owner());
            popup && context_menu(popup) && first_item(popup) == action_)
            name = QStringLiteral("%1 Menü, %2").arg(popup->accessibleName(), name);
        return name;
    }
    void setText(QAccessible::Text, const QString&) override {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    // QAccessibleActionInterface
    QStringList actionNames() const override {
        if (action_->isSeparator())
            return {};
        return {action_->menu() ? showMenuAction() : pressAction()};
    }
    void doAction(const QString& name) override {
        if (!action_->isEnabled())
            return;
        if (name == pressAction()) {
            action_->trigger();
        } else if (name == showMenuAction()) {
            if (action_->menu() && action_->menu()->isVisible())
                action_->menu()->hide();
            else if (auto* bar = qobject_cast<QMenuBar*>(owner()))
                bar->setActiveAction(action_);
            else if (auto* popup = qobject_cast<QMenu*>(owner()))
                popup->setActiveAction(action_);
        }
    }
    // The shortcut is in the name: a key binding as well would be read twice.
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // A menu of its own, not one of the menu bar or a submenu.
    static bool context_menu(QMenu* menu) {
        if (menu->accessibleName().isEmpty())
            return false;
        const QList<QObject*> holders = menu->menuAction()->associatedObjects();
        return std::none_of(holders.begin(), holders.end(), [](QObject* holder) {
            return qobject_cast<QMenu*>(holder) || qobject_cast<QMenuBar*>(holder);
        });
    }
    static QAction* first_item(QMenu* menu) {
        for (QAction* item : menu->actions())
            if (!item->isSeparator() && item->isVisible())
                return item;
        return nullptr;
    }
    static QString without_mnemonic(QString text) {
        text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        text.remove(QLatin1Char('&'));
        text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
        return text;
    }
    // The menu or menu bar the item is in: the shown one, when the action is
    // in several.
    QWidget* owner() const {
        if (!action_)
            return nullptr;
        QWidget* found = nullptr;
        for (QObject* object : action_->associatedObjects()) {
            auto* widget = qobject_cast<QWidget*>(object);
            if (!qobject_cast<QMenu*>(widget) && !qobject_cast<QMenuBar*>(widget))
                continue;
            if (widget->isVisible())
                return widget;
            if (!found)
                found = widget;
        }
        return found;
    }

    QPointer<QAction> action_;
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

#if EINSATZBUCH_QT_COMBO_BOX_ACCELERATOR
// A drop-down that cannot be typed in, as Qt 6.4's own interface shows it
// (QAccessibleComboBox, which Qt does not export), without its accelerator:
// Qt names the Down key there, and Orca 43 reads it as the drop-down's
// mnemonic in its "where am I" ("Aktueller Monat Kombinationsfeld,
// Herunter"); see app/qt_workarounds.h.
class ComboBoxAccessible : public QAccessibleWidget {
public:
    explicit ComboBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }

    // On Linux the name is the chosen item, as in Qt's; a label names the
    // box through its relation.
    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Name || type == QAccessible::Value)
            return box()->currentText();
        if (type == QAccessible::Accelerator)
            return {};
        return QAccessibleWidget::text(type);
    }
    // The item list, whether its popup is open or not.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == box()->view() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* list = child(0);
        return box()->view()->isVisible() && list && list->rect().contains(x, y) ? list : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        return box()->view()->hasFocus() ? child(0) : nullptr;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = box()->view()->isVisible();
        state.collapsed = !state.expanded;
        return state;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& name) override {
        if (name != showMenuAction() && name != pressAction())
            return;
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};
#endif

// Chosen by type, for the most derived class first: Qt asks the factories
// once for each class of the object, from its own up to QObject.
QAccessibleInterface* make_interface(const QString&, QObject* object) {
    if (auto* announcer = qobject_cast<Announcer*>(object))
        return new AnnouncerAccessible(announcer);
    // Known by its type: its interface is made while it is being built.
    if (auto* line = qobject_cast<StatusLine*>(object))
        return new StatusBarAccessible(line);
    if (auto* action = qobject_cast<QAction*>(object)) {
        const QList<QObject*> holders = action->associatedObjects();
        const bool in_a_menu = std::any_of(holders.begin(), holders.end(), [](QObject* holder) {
            return qobject_cast<QMenu*>(holder) || qobject_cast<QMenuBar*>(holder);
        });
        return in_a_menu ? new MenuItemAccessible(action) : nullptr;
    }
#if EINSATZBUCH_QT_COMBO_BOX_ACCELERATOR
    if (auto* box = qobject_cast<QComboBox*>(object))
        return box->isEditable() ? nullptr : new ComboBoxAccessible(box);
#endif
#if EINSATZBUCH_QT_LINE_EDIT_RUNS
    // A spin box's field is read through the spin box.
    if (auto* field = qobject_cast<QLineEdit*>(object)) {
        if (field->echoMode() == QLineEdit::Normal &&
            !qobject_cast<QAbstractSpinBox*>(field->parentWidget()))
            return new LineEditAccessible(field);
        return nullptr;
    }
#endif
#if EINSATZBUCH_QT_FRAME_ROLE
    const QVariant role = object->property(role_property);
    if (role.isValid() && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object),
                                     static_cast<QAccessible::Role>(role.toInt()));
#endif
    return nullptr;
}

// Keeps the keys a screen reader is asked about from acting twice or out of
// turn: holds back the keypad's Enter on its way to the widgets, and a late
// Alt press that would close the menu its own Alt+letter opened (see the
// header for both).
class ScreenReaderKeyGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (keypad_enter_held_back(event))
            return true;
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Shortcuts see a key at once, before the screen reader has
            // answered for it.
            if (event->spontaneous() && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Alt)
                alt_waits_ = true;
            break;
        case QEvent::Show:
            if (alt_waits_ && QAccessible::isActive())
                if (auto* menu = qobject_cast<QMenu*>(watched))
                    opened_while_alt_waits_ = menu;
            break;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Alt) {
                const bool late = !event->spontaneous() && opened_while_alt_waits_ &&
                                  QApplication::activePopupWidget() == opened_while_alt_waits_;
                alt_waits_ = false;
                opened_while_alt_waits_ = nullptr;
                if (late)
                    return true;
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool alt_waits_ = false; // Alt's press seen by shortcuts, not yet by the widgets
    QPointer<QMenu> opened_while_alt_waits_;
};

} // namespace

void open_menu(QMenu* menu, const QPoint& at) {
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->popup(at);
    // Orca 43 takes a Qt context menu for a dead object (no child of the
    // widget it belongs to) and does not read it; its first item, chosen,
    // is read, and names the menu (MenuItemAccessible).
    for (QAction* item : menu->actions())
        if (!item->isSeparator() && item->isVisible()) {
            menu->setActiveAction(item);
            return;
        }
}

void report_menu(QMenu* menu) {
#if EINSATZBUCH_QT_MENU_FOCUS
    if (!menu->isVisible() || menu->activeAction())
        return;
    QAccessibleEvent focused(menu, QAccessible::Focus);
    QAccessible::updateAccessibility(&focused);
#else
    Q_UNUSED(menu)
#endif
}

#if EINSATZBUCH_QT_MENU_MOVE_FOCUS
namespace {

// Marks the moment a key moves from one menu bar menu to its neighbour: the
// next menu opens while that key is handled.
class MenuMove : public QObject {
public:
    using QObject::QObject;
    bool moving = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Left || key == Qt::Key_Right) {
                moving = true;
                QMetaObject::invokeMethod(this, [this] { moving = false; }, Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void follow_menu(QMenu* menu) {
    static QPointer<MenuMove> move;
    if (!move)
        move = new MenuMove(qApp);
    menu->installEventFilter(move);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        if (!move || !move->moving || !QAccessible::isActive())
            return;
        QTimer::singleShot(0, menu, [menu] {
            QAction* chosen = menu->activeAction();
            if (!menu->isVisible() || !chosen)
                return;
            QAccessibleEvent focused(menu, QAccessible::Focus);
            focused.setChild(static_cast<int>(menu->actions().indexOf(chosen)));
            QAccessible::updateAccessibility(&focused);
        });
    });
}
#else
void follow_menu(QMenu*) {}
#endif

bool keypad_enter_held_back(const QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        // Qt names the keypad's Enter Key_Enter (with the keypad modifier)
        // and Return Key_Return.
        return static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Enter &&
               !event->spontaneous() && QAccessible::isActive();
    default:
        return false;
    }
}

void install_accessibility() {
    QAccessible::installFactory(make_interface); // Qt keeps each factory once
    static QPointer<ScreenReaderKeyGuard> guard;
    if (!guard) {
        guard = new ScreenReaderKeyGuard(qApp);
        qApp->installEventFilter(guard);
    }
}

void mark_as_panel(QWidget* container, const QString& name) {
#if EINSATZBUCH_QT_FRAME_ROLE
    container->setProperty(role_property, static_cast<int>(QAccessible::Grouping));
#endif
    container->setAccessibleName(name);
}

void report_current_item(QAbstractItemView* view) {
#if EINSATZBUCH_QT_VIEW_FOCUS_ITEM
    QMetaObject::invokeMethod(
        view,
        [view] {
            const QModelIndex current = view->currentIndex();
            if (!view->hasFocus() || !current.isValid())
                return;
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(view);
            QAccessibleTableInterface* table = face ? face->tableInterface() : nullptr;
            QAccessibleInterface* cell =
                table ? table->cellAt(current.row(), current.column()) : nullptr;
            const int child = cell ? face->indexOfChild(cell) : -1;
            if (child < 0)
                return;
            QAccessibleEvent focused(view, QAccessible::Focus);
            focused.setChild(child);
            QAccessible::updateAccessibility(&focused);
        },
        Qt::QueuedConnection);
#else
    Q_UNUSED(view)
#endif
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
