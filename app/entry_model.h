// The entries of the list as a table model: one row per entry in the order
// the store returned them. Texts are made when a cell is asked for, so a
// reset costs the same whatever the number of rows.
#pragma once

#include "store.h"

#include <QAbstractTableModel>
#include <vector>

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

    void set_entries(std::vector<store::Arbeitseinsatz> entries);
    void clear() { set_entries({}); }

    const store::Arbeitseinsatz& row(int index) const { return entries_.at(index); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::vector<store::Arbeitseinsatz> entries_;
};

// The fill colour of a row: gray20 for the first row and every second one
// after it, transparent in between.
QColor row_colour(int row);

} // namespace app
