#include "app/entry_view.h"

#include "app/accessible.h"
#include "app/dark_mode.h"
#include "app/entry_model.h"
#include "app/qt_workarounds.h"
#include "app/row_delegate.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <optional>

namespace app {
namespace {

constexpr int text_width(int label_width) {
    return label_width + 2 * RowDelegate::text_margin;
}
constexpr int button_column_width = RowDelegate::button_width + 2 * RowDelegate::button_margin;

} // namespace

EntryView::EntryView(QWidget* parent)
    : QTableView(parent), model_(new EntryModel(this)), delegate_(new RowDelegate(this)) {
    // A removed row hands the focus to the row that takes its place. Connected
    // before the selection model, which moves the focus up, sees the removal.
    connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                const int row = currentIndex().row();
                if (row >= first && row <= last)
                    remember_current();
                else
                    row_before_reset_ = -1;
            });
    // Both are owned by the view, so they outlive everything it does on its way out.
    setModel(model_);
    setItemDelegate(delegate_);
    setAccessibleName(QStringLiteral("Einträge"));
    setFrameShape(QFrame::NoFrame);
    setShowGrid(false);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(RowDelegate::row_height);

    // The date column takes a date with its time of day, as SQLite writes
    // it, whole; the activity takes all the rest of the width and gives way
    // first when the window narrows (its cells elide, their tooltip and
    // accessible text stay whole). There is no empty column for spare width:
    // a screen reader would count it and read it with every row.
    QHeaderView* columns = horizontalHeader();
    columns->setMinimumSectionSize(0);
    columns->setSectionResizeMode(QHeaderView::Fixed);
    columns->setSectionResizeMode(EntryModel::taetigkeit_column, QHeaderView::Stretch);
    setColumnWidth(EntryModel::datum_column, datum_width());
    setColumnWidth(EntryModel::stunden_column, text_width(60));
    setColumnWidth(EntryModel::edit_column, button_column_width);
    setColumnWidth(EntryModel::delete_column, button_column_width);
    setMinimumWidth(minimum_width());
    setMinimumHeight(3 * RowDelegate::row_height);

    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, &EntryView::remember_current);
    connect(model_, &QAbstractItemModel::modelReset, this, &EntryView::restore_current);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &EntryView::restore_current);
}

int EntryView::datum_width() const {
    return text_width(fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")));
}

int EntryView::minimum_width() const {
    const int columns = datum_width() + text_width(minimum_taetigkeit_width) + text_width(60) +
                        2 * button_column_width;
    return columns + 2 * frameWidth() +
           style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

void EntryView::set_empty_text(const QString& text) {
    if (text == empty_text_)
        return;
    empty_text_ = text;
    viewport()->update();
}

void EntryView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    if (current.isValid() && event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F2:
            emit edit_requested(current.row());
            return;
        case Qt::Key_Delete:
            emit delete_requested(current.row());
            return;
        default:
            break;
        }
    }
    // Keypad Enter arrives with the keypad modifier.
    if (current.isValid() && event->key() == Qt::Key_Enter &&
        event->modifiers() == Qt::KeypadModifier) {
        emit edit_requested(current.row());
        return;
    }
    QTableView::keyPressEvent(event);
}

void EntryView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    if (model_->rowCount() == 0) {
        QPainter painter(viewport());
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(viewport()->rect().adjusted(10, 10, -10, -10),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, empty_text_);
        if (hasFocus()) // no row to frame: the whole list shows the focus
            draw_focus_ring(painter, viewport()->rect());
        return;
    }
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !hasFocus())
        return;
    const QRect row =
        visualRect(model_->index(current.row(), 0))
            .united(visualRect(model_->index(current.row(), EntryModel::column_count - 1)));
    QPainter painter(viewport());
    painter.setPen(QPen(QColor(focus_colour), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(row).adjusted(1, 1, -1, -1));
}

void EntryView::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    // Another program may have changed the file: the list follows, once
    // this handler has returned.
    QMetaObject::invokeMethod(
        this,
        [this] {
            try {
                model_->follow_outside_changes();
            } catch (const std::exception& error) {
                std::cerr << "einsatzbuch: Liste: " << error.what() << '\n';
            }
        },
        Qt::QueuedConnection);
    if (!currentIndex().isValid() && model_->rowCount() > 0)
        setCurrentIndex(model_->index(0, EntryModel::datum_column));
    report_current_item(this);
    viewport()->update();
}

void EntryView::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void EntryView::contextMenuEvent(QContextMenuEvent* event) {
    // From the keyboard the menu is for the framed row and opens on it; from
    // the mouse for the row under the pointer.
    const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
    const QModelIndex index = keyboard ? currentIndex() : indexAt(event->pos());
    if (!index.isValid())
        return;
    const int row = index.row();
    const QRect cell = visualRect(model_->index(row, EntryModel::datum_column));
    const QPoint at = keyboard ? viewport()->mapToGlobal(cell.center()) : event->globalPos();
    auto* menu = new QMenu(this);
    menu->setAccessibleName(QStringLiteral("Eintrag"));
    // The keys as the menu shows them; they work in the list, not in the menu.
    // The row goes by its entry: the list may change while the menu is open.
    const std::int64_t id = model_->row(row).id;
    const auto row_of = [this, id] { return model_->row_of(id); };
    connect(menu->addAction(QStringLiteral("&Bearbeiten\tF2")), &QAction::triggered, this,
            [this, row_of] {
                if (const std::optional<int> now = row_of())
                    emit edit_requested(*now);
            });
    connect(menu->addAction(QStringLiteral("&Löschen\tEntf")), &QAction::triggered, this,
            [this, row_of] {
                if (const std::optional<int> now = row_of())
                    emit delete_requested(*now);
            });
    open_menu(menu, at);
}

void EntryView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    model_->set_current_column(current.isValid() ? current.column() : 0);
#if EINSATZBUCH_QT_TABLE_FOCUS
    // Qt's table view (QTableView::currentChanged in Qt 6.4.2) reports every
    // new current cell as focused, also when the view does not have the
    // keyboard focus, as when a rebuild restores the current row; a screen
    // reader then follows a focus that is not there (see
    // app/qt_workarounds.h). Without the focus only the item view's own part
    // runs.
    if (!hasFocus()) {
        QAbstractItemView::currentChanged(current, previous);
        viewport()->update();
        return;
    }
#endif
    QTableView::currentChanged(current, previous);
    viewport()->update(); // the frame spans the whole row, old and new
}

void EntryView::remember_current() {
    const QModelIndex current = currentIndex();
    row_before_reset_ = current.isValid() ? current.row() : -1;
    column_before_reset_ = current.isValid() ? current.column() : 0;
    id_before_reset_ = current.isValid() ? model_->id_at(current.row()) : 0;
    // The entry at the top edge and how far above it the view begins.
    const QModelIndex top = indexAt(QPoint(0, 0));
    top_id_before_reset_ = top.isValid() ? model_->id_at(top.row()) : 0;
    top_offset_before_reset_ = top.isValid() ? -visualRect(top).top() : 0;
}

// After a rebuild, or the removal of the focused row, the focus stays on the
// same place in the list, so that deleting row after row from the keyboard
// needs no walk back.
void EntryView::restore_current() {
    // Read again after a change from elsewhere: the same entries stay where
    // they were on the screen, and the focus on the same entry.
    const bool same_entries = model_->rereading();
    if (same_entries && top_id_before_reset_ != 0) {
        if (const std::optional<int> top = model_->row_of(top_id_before_reset_)) {
            executeDelayedItemsLayout();
            verticalScrollBar()->setValue(rowViewportPosition(*top) + verticalScrollBar()->value() +
                                          top_offset_before_reset_);
        }
    }
    if (row_before_reset_ < 0 || model_->rowCount() == 0)
        return;
    int row = std::min(row_before_reset_, model_->rowCount() - 1);
    if (same_entries && id_before_reset_ != 0)
        row = model_->row_of(id_before_reset_).value_or(row);
    setCurrentIndex(model_->index(row, column_before_reset_));
}

} // namespace app
