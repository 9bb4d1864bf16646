// Paints the rows of the entry list (fill colour, the three texts, the edit
// and delete buttons) and turns clicks on the painted buttons into signals.
// No widget exists per row.
#pragma once

#include <QHash>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace app {

class RowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int text_margin = 5;
    static constexpr int button_margin = 2;
    static constexpr int button_width = 30;
    static constexpr int row_height = 34;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The area of a row's button inside its cell.
    static QRect button_rect(const QRect& cell);

signals:
    // Emitted while the view handles the click; receivers must not reset the
    // model before the event has been handled (queue the work instead).
    void edit_clicked(int row);
    void delete_clicked(int row);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    void click(const QModelIndex& index);
    // The glyph of a button drawn once and kept: shaping an emoji loads its
    // colour bitmap from the font, at every paint of every row otherwise.
    const QPixmap& glyph(const QString& text, const QFont& font, const QColor& pen, QSize size,
                         qreal pixel_ratio) const;

    QPersistentModelIndex pressed_;
    mutable QHash<QString, QPixmap> glyphs_;
};

} // namespace app
