#include "app/flat_button.h"

#include "app/dark_mode.h"

#include <QKeyEvent>
#include <QPainter>

namespace app {

FlatButton::FlatButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setAttribute(Qt::WA_Hover);
    // Not through Qt's auto-default: outside a dialog such a button keeps
    // the default state it takes with the focus after a menu or a dialog took
    // the focus from it, and a screen reader then names it as the window's
    // default button ("Standardknopf ist Profil bearbeiten" after Orca's
    // status bar).
    setAutoDefault(false);
    setMinimumHeight(32);
}

void FlatButton::set_colours(const QColor& fill, const QColor& text) {
    fill_ = fill;
    text_ = text;
    update();
}

void FlatButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

QColor FlatButton::fill() const {
    return fill_.isValid() ? fill_ : palette().color(QPalette::Button);
}

void FlatButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = fill();
    if (!isEnabled())
        colour = colour.darker(150);
    else if (isDown())
        colour = colour.darker(120);
    else if (underMouse())
        colour = colour.lighter(115);
    // The face leaves a margin for the focus ring, which so lies on the
    // frame's colour whatever the button's own: a light ring on a green or
    // orange face would not stand out.
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(
        QRectF(rect()).adjusted(focus_margin, focus_margin, -focus_margin, -focus_margin), 5, 5);
    if (hasFocus())
        draw_focus_ring(painter, rect());
    painter.setPen(text_.isValid() ? text_ : palette().color(QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace app
