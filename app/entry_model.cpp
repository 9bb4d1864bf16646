#include "app/entry_model.h"

#include "app/date_hint.h"
#include "app/message.h"
#include "core/datum.h"
#include "core/zahlen.h"

#include <QColor>
#include <algorithm>
#include <iostream>
#include <utility>

namespace app {

EntryModel::EntryModel(QObject* parent) : QAbstractTableModel(parent) {}

namespace {

// Marks the model as changing for as long as it lives.
class Changing {
public:
    explicit Changing(bool& flag) : flag_(flag), was_(std::exchange(flag, true)) {}
    ~Changing() { flag_ = was_; }
    Changing(const Changing&) = delete;
    Changing& operator=(const Changing&) = delete;

private:
    bool& flag_;
    bool was_;
};

} // namespace

namespace {

// Why hours stored as no number are marked, seen and heard.
QString odd_hours_hint(core::HoursKind kind) {
    return kind == core::HoursKind::text ? QStringLiteral("als Text gespeichert")
                                         : QStringLiteral("keine gültige Stundenzahl, als 0 gezählt");
}

bool plain_day(const store::EinsatzListe& rows, std::size_t row) {
    return rows.kind(row) == store::EinsatzListe::Kind::text &&
           core::plain_day(rows.datum_text(row)).has_value();
}

} // namespace

void EntryModel::show_invalid_dates(const store::Store& store) {
    load(store, std::nullopt, true);
}

void EntryModel::show(const store::Store& store, const std::optional<core::MonthSpan>& span) {
    load(store, span, false);
}

void EntryModel::load(const store::Store& store, const std::optional<core::MonthSpan>& span,
                      bool invalid_dates) {
    const Changing changing(changing_);
    beginResetModel();
    store_ = store;
    span_ = span;
    invalid_dates_ = invalid_dates;
    entries_.clear();
    more_ = false;
    fetch_failed_ = false;
    try {
        if (!store_.keeps_connection())
            store_.keep_connection();
        const store::Store::Snapshot snapshot(store_);
        core::ExactSum total;
        if (invalid_dates_) {
            store_.list_invalid_dates_into(entries_);
        } else if (span) {
            store_.list_entries_into(entries_, span);
        } else {
            more_ = store_.list_page_into(entries_, first_page) == first_page;
            if (more_)
                total = store_.total_hours();
        }
        if (!more_)
            for (std::size_t row = 0; row < entries_.size(); ++row)
                total.add(entries_.stunden(row));
        total_ = total;
        version_ = snapshot.data_version();
    } catch (...) {
        entries_.clear();
        entries_.trim();
        more_ = false;
        endResetModel();
        throw;
    }
    entries_.trim(); // a short list after a long one needs not keep its memory
    endResetModel();
    emit total_changed();
}

void EntryModel::clear() {
    const Changing changing(changing_);
    beginResetModel();
    entries_.clear();
    entries_.trim();
    more_ = false;
    endResetModel();
}

bool EntryModel::follow_outside_changes() {
    if (!store_.keeps_connection())
        return false; // nothing shown yet
    const Changing changing(changing_);
    std::optional<Reread> fresh;
    {
        const store::Store::Snapshot snapshot(store_);
        if (snapshot.data_version() == version_)
            return false;
        fresh = read_again(snapshot);
    }
    take(std::move(*fresh)); // with the snapshot ended: receivers may read and write
    return true;
}

EntryModel::Reread EntryModel::read_again(const store::Store::Snapshot& snapshot) const {
    Reread fresh;
    fresh.version = snapshot.data_version();
    if (invalid_dates_) {
        store_.list_invalid_dates_into(fresh.rows);
    } else if (span_) {
        store_.list_entries_into(fresh.rows, span_);
    } else {
        // Page by page, as the list was read, until the page that reaches
        // the place of the last listed row, which may be gone by now.
        store::EinsatzListe last;
        if (!entries_.empty())
            last.insert(0, entries_, entries_.size() - 1);
        do {
            const std::size_t wanted = std::clamp(fresh.rows.size(), first_page, largest_page);
            fresh.more = store_.list_page_into(fresh.rows, wanted) == wanted;
        } while (fresh.more && !last.empty() && fresh.rows.before(fresh.rows.size() - 1, last, 0));
        if (fresh.more)
            fresh.total = store_.total_hours();
    }
    if (!fresh.more)
        for (std::size_t row = 0; row < fresh.rows.size(); ++row)
            fresh.total.add(fresh.rows.stunden(row));
    return fresh;
}

void EntryModel::take(Reread&& fresh) {
    rereading_ = true;
    beginResetModel();
    std::swap(entries_, fresh.rows);
    more_ = fresh.more;
    fetch_failed_ = false;
    total_ = fresh.total;
    version_ = fresh.version;
    endResetModel();
    rereading_ = false;
    emit total_changed();
    emit reread();
}

bool EntryModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && more_ && !fetch_failed_ && !changing_;
}

void EntryModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    const Changing changing(changing_);
    const std::size_t listed = entries_.size();
    const std::size_t wanted = std::clamp(listed, first_page, largest_page);
    std::size_t read = 0;
    try {
        const store::Store::Snapshot snapshot(store_);
        if (snapshot.data_version() != version_) {
            // The file changed under the list: it is read again as a whole,
            // once the view's handler that asked for more has returned.
            if (!reread_queued_) {
                reread_queued_ = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        reread_queued_ = false;
                        try {
                            follow_outside_changes();
                        } catch (const std::exception& error) {
                            std::cerr << "einsatzbuch: Liste: " << error.what() << '\n';
                            fetch_failed_ = true;
                        }
                    },
                    Qt::QueuedConnection);
            }
            return;
        }
        // Straight into the list; a failed read takes its rows out again.
        read = store_.list_page_into(entries_, wanted);
    } catch (const std::exception& error) {
        entries_.resize_down(listed);
        std::cerr << "einsatzbuch: Liste: " << error.what() << '\n';
        fetch_failed_ = true;
        return;
    }
    more_ = read == wanted;
    if (read == 0)
        return;
    // The rows are in place before the view hears of them: until it does,
    // rowCount() leaves them out.
    unannounced_ = read;
    beginInsertRows({}, static_cast<int>(listed), static_cast<int>(listed + read) - 1);
    unannounced_ = 0;
    endInsertRows();
}

EntryModel::Before EntryModel::before_change(std::int64_t id) const {
    Before before{id, std::nullopt};
    if (const std::size_t row = entries_.find(id); row < entries_.size()) {
        before.stunden = entries_.stunden(row);
    } else if (!complete()) {
        // The whole list holds every entry, listed or still to be fetched.
        store::EinsatzListe entry;
        if (store_.read_entry_into(entry, id))
            before.stunden = entry.stunden(0);
    }
    return before;
}

std::optional<EntryModel::Before> EntryModel::listed_before(std::int64_t id) const {
    if (const std::size_t row = entries_.find(id); row < entries_.size())
        return Before{id, entries_.stunden(row)};
    if (complete())
        return Before{id, std::nullopt};
    return std::nullopt;
}

bool EntryModel::shows(const store::EinsatzListe& rows, std::size_t row) const {
    return !invalid_dates_ || !plain_day(rows, row);
}

bool EntryModel::marked(int row) const {
    return row >= 0 && std::size_t(row) < entries_.size() && !plain_day(entries_, std::size_t(row));
}

std::size_t EntryModel::marked_rows() const {
    std::size_t count = 0;
    for (std::size_t row = 0; row < entries_.size(); ++row)
        count += plain_day(entries_, row) ? 0 : 1;
    return count;
}

void EntryModel::entry_changed(const Before& before) {
    const Changing changing(changing_);
    {
        std::optional<Reread> fresh;
        {
            const store::Store::Snapshot snapshot(store_);
            if (snapshot.data_version() != version_)
                fresh = read_again(snapshot);
        }
        if (fresh) {
            // Changed from elsewhere too: the whole period, this change included.
            take(std::move(*fresh));
            return;
        }
    }
    store::EinsatzListe now;
    const bool in_period = store_.read_entry_into(now, before.id, span_) && shows(now, 0);

    core::ExactSum total = total_;
    if (before.stunden)
        total.subtract(*before.stunden);
    if (in_period)
        total.add(now.stunden(0));

    // Where the row is and where it goes, counted in the list without it.
    // An entry that sorts behind the last fetched row comes with a later page.
    const std::size_t old_row = entries_.find(before.id);
    const bool was_listed = old_row < entries_.size();
    std::optional<std::size_t> new_row;
    if (in_period) {
        std::size_t place = entries_.place_of(now, 0);
        if (was_listed && place > old_row)
            --place;
        if (complete() || place < entries_.size() - (was_listed ? 1 : 0))
            new_row = place;
    }

    const int last_column = column_count - 1;
    // Rows behind a changed place swap their fill colours.
    const auto restyle_from = [&](std::size_t row) {
        if (row < entries_.size())
            emit dataChanged(index(static_cast<int>(row), 0),
                             index(static_cast<int>(entries_.size()) - 1, last_column));
    };
    const int old_index = static_cast<int>(old_row);
    if (was_listed && new_row) {
        const int new_index = static_cast<int>(*new_row);
        const bool moves = *new_row != old_row;
        if (moves)
            beginMoveRows({}, old_index, old_index, {},
                          new_index > old_index ? new_index + 1 : new_index);
        entries_.erase(old_row);
        entries_.insert(*new_row, now, 0);
        if (moves)
            endMoveRows();
        const std::size_t low = std::min(old_row, *new_row);
        const std::size_t high = std::max(old_row, *new_row);
        emit dataChanged(index(static_cast<int>(low), 0),
                         index(static_cast<int>(high), last_column));
    } else if (was_listed) {
        beginRemoveRows({}, old_index, old_index);
        entries_.erase(old_row);
        endRemoveRows();
        restyle_from(old_row);
    } else if (new_row) {
        const int new_index = static_cast<int>(*new_row);
        beginInsertRows({}, new_index, new_index);
        entries_.insert(*new_row, now, 0);
        endInsertRows();
        restyle_from(*new_row + 1);
    }
    total_ = total;
    emit total_changed();
}

int EntryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size() - unannounced_);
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

// The text, or its first `bytes` bytes cut at a character's start and
// followed by an ellipsis: what a cell shows of a very long text.
QString prefix(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes)
        return utf16(text);
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end; // a continuation byte: back to its character's first byte
    return utf16(text.substr(0, end)) + QChar(0x2026);
}

} // namespace

std::optional<int> EntryModel::row_of(std::int64_t id) const {
    const std::size_t row = entries_.find(id);
    if (row < entries_.size())
        return static_cast<int>(row);
    return std::nullopt;
}

std::int64_t EntryModel::id_at(int row) const {
    return row >= 0 && row < rowCount() ? entries_.id(static_cast<std::size_t>(row)) : 0;
}

core::HoursKind EntryModel::hours_kind(int row) const {
    return row >= 0 && row < rowCount() ? entries_.hours_kind(static_cast<std::size_t>(row))
                                        : core::HoursKind::number;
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
            return prefix(entries_.datum_text(row), display_bytes);
        case taetigkeit_column:
            return prefix(entries_.taetigkeit(row), display_bytes);
        case stunden_column:
            return QString::fromStdString(core::two_decimals(entries_.stunden(row)));
        default:
            return {};
        }
    case marked_role:
        return (column == datum_column && marked(index.row())) ||
               (column == stunden_column && hours_kind(index.row()) != core::HoursKind::number);
    case glyph_role:
        return column_text(column, &ColumnTexts::glyph);
    case Qt::ForegroundRole:
    case Qt::AccessibleDescriptionRole:
    case Qt::ToolTipRole:
        // A date that misses a month view or the statement says so.
        if (column == datum_column) {
            if (!marked(index.row()))
                return {};
            core::DatumArt art = core::datum_art(entries_.datum_text(row));
            if (art == core::DatumArt::tag) // the bytes of a day, but stored as no text
                art = core::DatumArt::monat_ohne_tag;
            if (role == Qt::ForegroundRole)
                return warning_colour;
            return role == Qt::ToolTipRole ? date_hint(art) : date_hint_message(art).spoken();
        }
        // Hours stored as no number count as the form would read them.
        if (column == stunden_column && hours_kind(index.row()) != core::HoursKind::number) {
            if (role == Qt::ForegroundRole)
                return warning_colour;
            return odd_hours_hint(hours_kind(index.row()));
        }
        if (role != Qt::ToolTipRole)
            return {};
        return column == taetigkeit_column // the whole text, which its cell may show cut off
                   ? QVariant(utf16(entries_.taetigkeit(row)))
                   : column_text(column, &ColumnTexts::hint);
    case Qt::AccessibleTextRole:
        // For the ear: the day as a voice reads it, the hours with their unit.
        switch (column) {
        case datum_column:
            if (marked(index.row())) // heard, as the sign is seen
                return day_message(entries_.datum_text(row), today_).spoken() +
                       QStringLiteral(", kein gültiges Datum");
            return day_message(entries_.datum_text(row), today_).spoken();
        case taetigkeit_column: // the whole text, which its cell may show cut off
            return utf16(entries_.taetigkeit(row));
        case stunden_column:
            if (hours_kind(index.row()) != core::HoursKind::number)
                return hours_message(entries_.stunden(row)).spoken() + QStringLiteral(", ") +
                       odd_hours_hint(hours_kind(index.row()));
            return hours_message(entries_.stunden(row)).spoken();
        default:
            return column == current_column_ ? column_text(column, &ColumnTexts::hint)
                                             : QVariant(QString());
        }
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
    return column_text(section, &ColumnTexts::header);
}

} // namespace app
