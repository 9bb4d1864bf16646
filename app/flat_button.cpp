#include "app/flat_button.h"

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
    painter.setBrush(colour);
    painter.setPen(hasFocus() ? QPen(palette().color(QPalette::Text), 1.5) : QPen(Qt::NoPen));
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    painter.setPen(text_.isValid() ? text_ : palette().color(QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace app
