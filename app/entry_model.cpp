#include "app/entry_model.h"

#include "app/date_hint.h"
#include "store/datum.h"
#include "store/zahlen.h"

#include <QColor>

namespace app {

void EntryModel::refill(const std::function<void(store::EinsatzListe&)>& read) {
    beginResetModel();
    entries_.clear();
    try {
        read(entries_);
    } catch (...) {
        entries_.clear();
        entries_.trim();
        endResetModel();
        throw;
    }
    entries_.trim(); // a short list after a long one needs not keep its memory
    endResetModel();
}

int EntryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int EntryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : column_count;
}

namespace {

// What a column shows besides an entry's own values: the header title of a
// text column, the glyph and the hint of a button column.
struct ColumnTexts {
    const char* header;
    const char* glyph;
    const char* hint;
};

constexpr ColumnTexts column_texts[EntryModel::column_count] = {
    {"Datum", nullptr, nullptr},
    {"Tätigkeit", nullptr, nullptr},
    {"Stunden", nullptr, nullptr},
    {nullptr, nullptr, nullptr},
    {nullptr, "\u270E", "Eintrag bearbeiten"},
    {nullptr, "\U0001F5D1", "Eintrag löschen"},
};

// The text, or a null QVariant for a null pointer or a column out of range.
QVariant column_text(int column, const char* ColumnTexts::*member) {
    if (column < 0 || column >= EntryModel::column_count)
        return {};
    const char* text = column_texts[column].*member;
    return text ? QVariant(QString::fromUtf8(text)) : QVariant();
}

QString utf16(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

std::optional<int> EntryModel::row_of(std::int64_t id) const {
    for (std::size_t row = 0; row < entries_.size(); ++row)
        if (entries_.id(row) == id)
            return static_cast<int>(row);
    return std::nullopt;
}

QColor row_colour(int row) {
    return row % 2 == 0 ? QColor(0x33, 0x33, 0x33) : QColor(Qt::transparent);
}

QVariant EntryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    const int column = index.column();

    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case datum_column:
            return utf16(entries_.datum_text(row));
        case taetigkeit_column:
            return utf16(entries_.taetigkeit(row));
        case stunden_column:
            return QString::fromStdString(store::two_decimals(entries_.stunden(row)));
        default:
            return column_text(column, &ColumnTexts::glyph);
        }
    case Qt::ForegroundRole:
    case Qt::AccessibleDescriptionRole:
    case Qt::ToolTipRole:
        // A date that misses a month view or the statement says so.
        if (column == datum_column) {
            const store::DatumArt art = store::datum_art(entries_.datum_text(row));
            if (art == store::DatumArt::tag)
                return {};
            return role == Qt::ForegroundRole ? QVariant(warning_colour) : QVariant(date_hint(art));
        }
        if (role != Qt::ToolTipRole)
            return {};
        [[fallthrough]];
    case Qt::AccessibleTextRole:
        if (const QVariant hint = column_text(column, &ColumnTexts::hint); hint.isValid())
            return hint;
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

Qt::ItemFlags EntryModel::flags(const QModelIndex& index) const {
    // The filler is only space: the keyboard's focus passes over it.
    if (index.column() == filler_column)
        return Qt::NoItemFlags;
    return QAbstractTableModel::flags(index);
}

QVariant EntryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return column_text(section, &ColumnTexts::header);
}

} // namespace app
