#include "app/flat_button.h"

#include "app/dark_mode.h"

#include <QPainter>

namespace app {

FlatButton::FlatButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setAttribute(Qt::WA_Hover);
    setAutoDefault(true); // Return presses the focused button, as Space does
    setMinimumHeight(32);
}

void FlatButton::set_colours(const QColor& fill, const QColor& text) {
    fill_ = fill;
    text_ = text;
    update();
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
