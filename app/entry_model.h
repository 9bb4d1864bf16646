// The entries of the list as a table model: one row per entry in the list's
// order (newest date first, then the highest id), held as the store's compact
// list. A month or a year is read whole; the whole list is read a page at a time as the
// view scrolls (canFetchMore/fetchMore), its total from every entry's hours.
// After a change to one entry the model reads that entry alone and inserts,
// changes or removes its row, and moves the exact total by the difference.
// Every read goes through the store's one kept connection, and each read
// first asks SQLite whether another connection (another window, another
// program) changed the file since the last: if so, the list is read again
// up to where it was, so that it always shows one state of the file, never
// a deleted row, never an entry twice, with that state's total.
// Texts for the view are made when a cell is asked for, an activity's display
// text from a bounded prefix, so that painting a row costs the same whatever
// the length of its texts.
#pragma once

#include "store/store.h"

#include <QAbstractTableModel>
#include <QDate>
#include <optional>

namespace app {

class EntryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column : int {
        datum_column,
        taetigkeit_column,
        stunden_column,
        edit_column,
        delete_column,
        column_count
    };

    // The pictograph a button cell shows (✎, 🗑). It is no text of the cell:
    // a screen reader names the cell by what the button does.
    static constexpr int glyph_role = Qt::UserRole;

    // Rows of the whole list read at a refresh: more than a screen holds.
    static constexpr std::size_t first_page = 100;
    // The most rows one fetch reads as the view scrolls: each fetch reads as
    // many rows as are listed, up to this, so the end comes near quickly and
    // no fetch stalls the scrolling.
    static constexpr std::size_t largest_page = 8192;
    // A text's display text (date and activity) is cut after this many
    // bytes (at a character's start), far more than its column shows.
    static constexpr std::size_t display_bytes = 1024;

    explicit EntryModel(QObject* parent = nullptr);

    // Shows the entries of `span` (a month or a year), or without one the
    // whole list. When a read throws, the model is left empty, the total
    // stays as it was, and the exception passes on. A store that keeps no
    // connection is given one (Store::keep_connection).
    void show(const store::Store& store, const std::optional<core::MonthSpan>& span);
    // When the file was changed from elsewhere since the list was read,
    // reads the shown period again up to the place it was listed to, keeping
    // the rows the view shows where they are; emits reread(). Returns
    // whether it read. Throws as show() does, leaving the list as it was.
    bool follow_outside_changes();
    // Whether the model is being reset by follow_outside_changes(): the view
    // keeps its place by entry rather than by row.
    bool rereading() const { return rereading_; }
    // Shows the entries whose date no statement prints (marked() rows), all
    // of them, read as show() reads a month.
    void show_invalid_dates(const store::Store& store);
    // Empties the list; nothing is read until the next show().
    void clear();

    // The exact sum of the hours of every entry of the period, listed or
    // still to be fetched.
    const core::ExactSum& total() const { return total_; }
    // The month or year shown, or nothing for the whole list and the
    // entries without a valid date.
    const std::optional<core::MonthSpan>& span() const { return span_; }
    // Whether the list shows the entries without a valid date.
    bool invalid_dates() const { return invalid_dates_; }
    // Whether the list shows every entry (fetched or still to come).
    bool whole_list() const { return !span_ && !invalid_dates_; }

    // Whether the row's date is no plain day (a text YYYY-MM-DD naming a
    // real day), so that no statement prints it: the row is marked.
    bool marked(int row) const;
    // How many listed rows are marked.
    std::size_t marked_rows() const;

    // A cell's mark, for the delegate: true on the date of a marked row and
    // on hours stored as no number (a text, NULL or a BLOB).
    static constexpr int marked_role = Qt::UserRole + 1;

    // What the list knows of an entry before a change: whether it belongs to
    // the period, with which hours. Reads the entry only when the list
    // cannot know (the whole list, not yet fetched so far).
    struct Before {
        std::int64_t id = 0;
        std::optional<double> stunden; // set when the entry is in the period
    };
    Before before_change(std::int64_t id) const;
    // The same from the list alone, for a change made already (an undo or a
    // redo, whose entry is known only afterwards): the listed row stands for
    // the entry as it was. Nothing when the list cannot know (the entry is
    // not listed, and the whole list is not fetched to its end).
    std::optional<Before> listed_before(std::int64_t id) const;
    // After a committed change: reads the entry and puts its row where it
    // belongs now, or takes it out. A throw leaves the list and the total as
    // they were; the caller refreshes.
    void entry_changed(const Before& before);
    // A new entry, or one that was not in the list's period before.
    void entry_saved(std::int64_t id) { entry_changed(Before{id, std::nullopt}); }

    // The day that dates are spoken from ("heute", "14. Dezember").
    void set_today(QDate today) { today_ = today; }
    QDate today() const { return today_; }
    // The column of the list's current cell. A button cell is named for a
    // screen reader only in that column: a row read whole on each arrow
    // key ends with its hours, and the buttons are heard when the focus is
    // on one of them.
    void set_current_column(int column) { current_column_ = column; }

    // A copy of the whole entry; throws std::out_of_range for a row it lacks.
    core::Arbeitseinsatz row(int index) const {
        return entries_.at(static_cast<std::size_t>(index));
    }
    // The row of the entry with this id, or nothing when it is not listed.
    std::optional<int> row_of(std::int64_t id) const;
    // The id of a listed row; 0 for a row it lacks.
    std::int64_t id_at(int row) const;
    // What a listed row's hours are stored as; a number for a row it lacks.
    core::HoursKind hours_kind(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    // A failed read ends the fetching until the next show(), with one line on
    // stderr: the view calls this from its event handling. Nothing is fetched
    // from inside another change's signals. Nothing is fetched
    // from inside another change's signals.
    void fetchMore(const QModelIndex& parent) override;

signals:
    // The total has a new value.
    void total_changed();
    // The list was read again after a change from elsewhere.
    void reread();

private:
    // Whether every entry of the period is listed.
    bool complete() const { return !more_; }
    // The period read again in `snapshot`, up to the last listed row.
    struct Reread {
        store::EinsatzListe rows;
        core::ExactSum total;
        bool more = false;
        std::int64_t version = 0;
    };
    Reread read_again(const store::Store::Snapshot& snapshot) const;
    // Shows what was read again, in one reset, and says so.
    void take(Reread&& fresh);
    void load(const store::Store& store, const std::optional<core::MonthSpan>& span,
              bool invalid_dates);
    // Whether the entry in `rows` at `row` belongs to the list shown; it is
    // known to exist, and to lie in the month shown when there is one.
    bool shows(const store::EinsatzListe& rows, std::size_t row) const;

    store::Store store_;
    std::optional<core::MonthSpan> span_;
    bool invalid_dates_ = false;
    store::EinsatzListe entries_;
    store::EinsatzListe scratch_; // one entry read by id
    core::ExactSum total_;
    QDate today_;
    int current_column_ = 0;
    bool more_ = false; // entries of the whole list wait to be fetched
    bool fetch_failed_ = false;
    // The kept connection's data_version when the list was last read.
    std::int64_t version_ = 0;
    bool rereading_ = false;
    std::size_t unannounced_ = 0; // rows read by fetchMore() that the view has not heard of
    bool reread_queued_ = false;
    // Set while the model changes: a fetch asked for by a receiver of the
    // change's signals waits for the next request.
    bool changing_ = false;
};

// The fill colour of a row: gray20 for the first row and every second one
// after it, transparent in between.
QColor row_colour(int row);

} // namespace app
