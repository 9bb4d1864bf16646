// The window's answer to every action, one line at its bottom edge: what was
// saved, changed, removed, brought back or exported, and why an export
// failed. It never opens a dialog and keeps its last message until the next.
// A message wider than the line is cut off with an ellipsis; the tooltip and
// what assistive technology reads are the whole text.
#pragma once

#include "app/elided_label.h"

#include <QString>

namespace app {

class StatusLine : public ElidedLabel {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    // Shows `text` in place of the last message and emits said(), also when
    // the text is the same as before: each action is answered anew.
    void say(const QString& text);

signals:
    void said(const QString& text);
};

} // namespace app
