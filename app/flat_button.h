// A push button painted flat in a fill colour of its own: lighter under the
// mouse, darker while pressed, ringed while it has the keyboard focus.
#pragma once

#include <QColor>
#include <QPushButton>

namespace app {

class FlatButton : public QPushButton {
    Q_OBJECT
public:
    // The space around the face where the focus ring goes.
    static constexpr int focus_margin = 3;

    explicit FlatButton(const QString& text, QWidget* parent = nullptr);

    // Without colours of its own it uses the palette's button colours.
    void set_colours(const QColor& fill, const QColor& text);
    QColor fill() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Return presses the focused button, as Space does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QColor fill_; // invalid: the palette's
    QColor text_;
};

} // namespace app
