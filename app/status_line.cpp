#include "app/status_line.h"

#include "app/dark_mode.h"

namespace app {

StatusLine::StatusLine(QWidget* parent) : ElidedLabel(parent) {
    setObjectName(QStringLiteral("status"));
    // No description: Orca reads it after the status bar's message, which
    // then no longer ends the read.
    setTextFormat(Qt::PlainText);
    setContentsMargins(10, 4, 10, 4);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(frame_colour));
    setPalette(colours);
}

void StatusLine::say(const Message& message) {
    show_unsaid(message);
    emit said(spoken_);
}

void StatusLine::show_unsaid(const Message& message) {
    spoken_ = message.spoken(); // before setText, which reports the new name
    setText(message.shown());
    setToolTip(message.shown());
}

} // namespace app
