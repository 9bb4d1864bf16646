// The window's answer to every action, one line at its bottom edge: what was
// saved, changed, removed, brought back or exported, and why an export
// failed. It never opens a dialog and keeps its last message until the next.
// A message wider than the line is cut off with an ellipsis; the tooltip is
// the whole text. A screen reader hears the message's spoken form, also when
// it reads the status bar.
#pragma once

#include "app/elided_label.h"
#include "app/message.h"

#include <QString>

namespace app {

class StatusLine : public ElidedLabel {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    // Shows `message` in place of the last one and emits said() with its
    // spoken form, also when it is the same as before: each action is
    // answered anew.
    void say(const Message& message);
    // Shows `message` as say() does, with its spoken form as the status
    // bar's name, but emits nothing: for a message whose words a dialog
    // opening at once reads instead.
    void show_unsaid(const Message& message);

    // The last message's spoken form: the status bar's name for assistive
    // technology.
    QString spoken() const { return spoken_; }

signals:
    void said(const QString& spoken);

private:
    QString spoken_;
};

} // namespace app
