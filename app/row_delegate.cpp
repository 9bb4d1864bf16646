#include "row_delegate.h"

#include "entry_model.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace app {
namespace {

bool is_button_column(const QModelIndex& index) {
    return index.column() == EntryModel::edit_column || index.column() == EntryModel::delete_column;
}

const QColor delete_colour(0xe7, 0x4c, 0x3c);

} // namespace

QRect RowDelegate::button_rect(const QRect& cell) {
    return cell.adjusted(button_margin, 3, -button_margin, -3);
}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    painter->save();
    const QColor fill = index.data(Qt::BackgroundRole).value<QColor>();
    if (fill.alpha() > 0)
        painter->fillRect(option.rect.adjusted(0, 1, 0, -1), fill); // 1 px between rows

    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();

    if (is_button_column(index)) {
        QStyleOptionButton button;
        if (widget)
            button.initFrom(widget);
        button.rect = button_rect(option.rect);
        button.text = index.data(Qt::DisplayRole).toString();
        button.state = QStyle::State_Enabled;
        if (option.state & QStyle::State_MouseOver)
            button.state |= QStyle::State_MouseOver;
        button.state |=
            (pressed_.isValid() && pressed_ == index) ? QStyle::State_Sunken : QStyle::State_Raised;
        if (option.state & QStyle::State_HasFocus)
            button.state |= QStyle::State_HasFocus;
        button.palette = option.palette;
        if (index.column() == EntryModel::delete_column) {
            button.palette.setColor(QPalette::Button, delete_colour);
            button.palette.setColor(QPalette::ButtonText, Qt::white);
        }
        style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
    } else if (index.column() != EntryModel::filler_column) {
        const QRect text_area = option.rect.adjusted(text_margin, 0, -text_margin, 0);
        const auto alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
        const QString text = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                           Qt::ElideRight, text_area.width());
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(text_area, static_cast<int>(alignment), text);
    }
    painter->restore();
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), 34));
    return size;
}

bool RowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                              const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (!is_button_column(index))
        return QStyledItemDelegate::editorEvent(event, model, option, index);

    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton ||
            !button_rect(option.rect).contains(mouse->position().toPoint()))
            return false;
        pressed_ = index;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const bool hit = mouse->button() == Qt::LeftButton && pressed_.isValid() &&
                         pressed_ == index &&
                         button_rect(option.rect).contains(mouse->position().toPoint());
        pressed_ = QPersistentModelIndex();
        if (hit)
            click(index);
        return hit;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Select)
            return false;
        click(index);
        return true;
    }
    default:
        return false;
    }
}

void RowDelegate::click(const QModelIndex& index) {
    // Copy what the receivers need: the index may not outlive them.
    const int row = index.row();
    if (index.column() == EntryModel::edit_column)
        emit edit_clicked(row);
    else
        emit delete_clicked(row);
}

} // namespace app
