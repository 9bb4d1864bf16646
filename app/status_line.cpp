#include "app/status_line.h"

#include "app/dark_mode.h"

namespace app {

StatusLine::StatusLine(QWidget* parent) : ElidedLabel(parent) {
    setObjectName(QStringLiteral("status"));
    setAccessibleDescription(QStringLiteral("Statuszeile"));
    setTextFormat(Qt::PlainText);
    setContentsMargins(10, 4, 10, 4);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(frame_colour));
    setPalette(colours);
}

void StatusLine::say(const QString& text) {
    setText(text);
    setToolTip(text);
    emit said(text);
}

} // namespace app
