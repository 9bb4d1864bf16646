// The entries of the list as a table model: one row per entry in the order
// the store returned them, held as the store's compact list. Texts for the
// view are made when a cell is asked for, so a reset costs the same whatever
// the number of rows.
#pragma once

#include "store/store.h"

#include <QAbstractTableModel>
#include <functional>
#include <optional>

namespace app {

class EntryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column : int {
        datum_column,
        taetigkeit_column,
        stunden_column,
        filler_column, // takes the spare width, so the buttons sit at the right edge
        edit_column,
        delete_column,
        column_count
    };

    using QAbstractTableModel::QAbstractTableModel;

    // Resets the model with the rows that `read` puts into its emptied list,
    // whose memory is kept from the previous rows. When `read` throws, the
    // model is left empty and the exception passes on.
    void refill(const std::function<void(store::EinsatzListe&)>& read);

    // A copy of the whole entry; throws std::out_of_range for a row it lacks.
    store::Arbeitseinsatz row(int index) const {
        return entries_.at(static_cast<std::size_t>(index));
    }

    // The row of the entry with this id, or nothing when it is not listed.
    std::optional<int> row_of(std::int64_t id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    store::EinsatzListe entries_;
};

// The fill colour of a row: gray20 for the first row and every second one
// after it, transparent in between.
QColor row_colour(int row);

} // namespace app
