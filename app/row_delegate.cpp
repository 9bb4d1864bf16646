#include "app/row_delegate.h"

#include "app/entry_model.h"

#include <QGuiApplication>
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

    if (is_button_column(index)) {
        const bool deletes = index.column() == EntryModel::delete_column;
        QColor button = deletes ? delete_colour : option.palette.color(QPalette::Button);
        if (pressed_.isValid() && pressed_ == index &&
            (QGuiApplication::mouseButtons() & Qt::LeftButton))
            button = button.darker(120);
        else if (option.state & QStyle::State_MouseOver)
            button = button.lighter(120);
        const QRect area = button_rect(option.rect);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(option.state & QStyle::State_HasFocus
                            ? QPen(option.palette.color(QPalette::Text), 1)
                            : QPen(Qt::NoPen));
        painter->setBrush(button);
        painter->drawRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);

        QFont glyph_font = option.font;
        if (deletes) // the wastebasket is an emoji; naming its font first spares a fallback search
            glyph_font.setFamilies({QStringLiteral("Noto Color Emoji"), option.font.family()});
        glyph_font.setPointSizeF(option.font.pointSizeF() * 1.15);
        const QColor pen = deletes ? QColor(Qt::white) : option.palette.color(QPalette::ButtonText);
        painter->drawPixmap(area.topLeft(),
                            glyph(index.data(EntryModel::glyph_role).toString(), glyph_font, pen,
                                  area.size(), painter->device()->devicePixelRatioF()));
    } else {
        const QRect text_area = option.rect.adjusted(text_margin, 0, -text_margin, 0);
        const auto alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
        QString shown = index.data(Qt::DisplayRole).toString();
        if (index.data(EntryModel::marked_role).toBool()) // seen without the colour too
            shown.prepend(QStringLiteral("\u26A0 "));
        const QString text =
            option.fontMetrics.elidedText(shown, Qt::ElideRight, text_area.width());
        const QVariant foreground = index.data(Qt::ForegroundRole);
        painter->setPen(foreground.isValid() ? foreground.value<QColor>()
                                             : option.palette.color(QPalette::Text));
        painter->drawText(text_area, static_cast<int>(alignment), text);
    }
    painter->restore();
}

const QPixmap& RowDelegate::glyph(const QString& text, const QFont& font, const QColor& pen,
                                  QSize size, qreal pixel_ratio) const {
    const QString key = QStringLiteral("%1|%2|%3|%4x%5|%6")
                            .arg(text, font.key(), pen.name(QColor::HexArgb))
                            .arg(size.width())
                            .arg(size.height())
                            .arg(pixel_ratio);
    auto found = glyphs_.find(key);
    if (found != glyphs_.end())
        return found.value();
    if (glyphs_.size() >= 8) // fonts or sizes changed: start afresh
        glyphs_.clear();
    QPixmap pixmap(size * pixel_ratio);
    pixmap.setDevicePixelRatio(pixel_ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setFont(font);
    painter.setPen(pen);
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, text);
    painter.end();
    return glyphs_.insert(key, pixmap).value();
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
