#include "entry_model.h"

#include "zahlen.h"

#include <QColor>

namespace app {

void EntryModel::set_entries(std::vector<store::Arbeitseinsatz> entries) {
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

int EntryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int EntryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : column_count;
}

QColor row_colour(int row) {
    return row % 2 == 0 ? QColor(0x33, 0x33, 0x33) : QColor(Qt::transparent);
}

QVariant EntryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const store::Arbeitseinsatz& entry = entries_[static_cast<std::size_t>(index.row())];
    const int column = index.column();

    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case datum_column:
            return QString::fromStdString(store::datum_text(entry.datum));
        case taetigkeit_column:
            return QString::fromStdString(entry.taetigkeit);
        case stunden_column:
            return QString::fromStdString(store::two_decimals(entry.stunden));
        case edit_column:
            return QStringLiteral("\u270E");
        case delete_column:
            return QStringLiteral("\U0001F5D1");
        default:
            return {};
        }
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
        if (column == edit_column)
            return QStringLiteral("Eintrag bearbeiten");
        if (column == delete_column)
            return QStringLiteral("Eintrag löschen");
        if (role == Qt::ToolTipRole) // the activity may be cut off in its cell
            return column == taetigkeit_column ? data(index, Qt::DisplayRole) : QVariant();
        return data(index, Qt::DisplayRole);
    case Qt::TextAlignmentRole:
        if (column == taetigkeit_column)
            return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
        return static_cast<int>(Qt::AlignCenter);
    case Qt::BackgroundRole:
        return row_colour(index.row());
    default:
        return {};
    }
}

QVariant EntryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case datum_column:
        return QStringLiteral("Datum");
    case taetigkeit_column:
        return QStringLiteral("Tätigkeit");
    case stunden_column:
        return QStringLiteral("Stunden");
    default:
        return {};
    }
}

} // namespace app
