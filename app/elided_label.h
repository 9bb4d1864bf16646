// A one-line label that never widens its layout: it asks for no minimum
// width and, when its text does not fit, shows it cut off with an ellipsis.
// text() and what a screen reader announces stay the whole text.
#pragma once

#include <QLabel>

namespace app {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace app
