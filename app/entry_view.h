// The entry list as a table view: the columns at their fixed widths, a frame
// around the row that has the keyboard focus, and keys for that row (Return
// or F2 to change it, Delete to remove it), also from its context menu
// (the Menu key, Shift+F10 or the right mouse button). Tab leaves the list at
// once.
#pragma once

#include <QTableView>
#include <cstdint>

namespace app {

class EntryModel;
class RowDelegate;

class EntryView : public QTableView {
    Q_OBJECT
public:
    explicit EntryView(QWidget* parent = nullptr);

    EntryModel& model() const { return *model_; }
    RowDelegate& delegate() const { return *delegate_; }

    // What an empty list says in its middle: "Keine Einträge im März 2025".
    void set_empty_text(const QString& text);
    QString empty_text() const { return empty_text_; }

    // The narrowest the activity's text gets before the list stops shrinking.
    static constexpr int minimum_taetigkeit_width = 120;

    // The narrowest width at which the date, the hours and both buttons are
    // whole and the activity has its minimum, with room for the scroll bar.
    int minimum_width() const;
    // The date column's width: a date with a time of day fits whole.
    int datum_width() const;

signals:
    // Emitted from the view's key handling; receivers that reset the model
    // must queue their work, as for the delegate's button signals.
    void edit_requested(int row);
    void delete_requested(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    // Keep the current entry and the scroll position across a model reset.
    void remember_current();
    void restore_current();

    EntryModel* model_;
    RowDelegate* delegate_;
    QString empty_text_;
    int row_before_reset_ = -1;
    int column_before_reset_ = 0;
    std::int64_t id_before_reset_ = 0;
    std::int64_t top_id_before_reset_ = 0;
    int top_offset_before_reset_ = 0;
};

} // namespace app
