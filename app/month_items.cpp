// The drop-down's items for the earlier months and the years that hold
// entries.
#include "app/app.h"
#include "app/period.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <utility>

namespace app {

void App::update_month_items() {
    const QDate today = env_.clock->today();
    months_read_in_.reset(); // a failed reading leaves nothing to build on
    // Read before the months: a change that comes in between is a change
    // the next reading sees.
    const std::int64_t version = store::Store::Snapshot(env_.store).data_version();
    invalid_dates_ = env_.store.has_invalid_dates();
    show_month_items(env_.store.months_with_entries());
    months_read_in_ = core::Monat{today.year(), today.month()};
    months_version_ = version;
}

void App::update_month_items_if_changed() {
    const QDate today = env_.clock->today();
    // The window's own changes keep the months up to date one by one, so
    // they are as read unless the file was changed from elsewhere or a new
    // month began (an entry dated "now" moves into it).
    if (months_read_in_ == core::Monat{today.year(), today.month()} &&
        store::Store::Snapshot(env_.store).data_version() == months_version_)
        return;
    update_month_items();
}

void App::update_month_items(const core::StoredChange& change) {
    const QDate today = env_.clock->today();
    // An entry dated "now" moves into the new month with the clock.
    const std::optional<core::Monat> read_in = std::exchange(months_read_in_, std::nullopt);
    if (read_in != core::Monat{today.year(), today.month()})
        return update_month_items();
    invalid_dates_ = env_.store.has_invalid_dates(); // one step into its index
    show_month_items(env_.store.months_after_change(months_, change));
    months_read_in_ = read_in; // not before: a failed step leaves the next reading whole
}

void App::show_month_items(std::vector<core::Monat> months) {
    months_ = std::move(months);
    std::vector<Period> wanted = later_periods(months_, env_.clock->today());
    if (invalid_dates_)
        wanted.push_back(Period::invalid_dates());
    std::vector<Period> shown;
    for (int i = fixed_period_count; i < period_box_->count(); ++i)
        shown.push_back(period_box_->itemData(i).value<Period>());
    if (shown == wanted)
        return;

    const Period chosen = period();
    const QSignalBlocker quiet(period_box_); // the caller fills the list
    while (period_box_->count() > fixed_period_count)
        period_box_->removeItem(period_box_->count() - 1);
    for (const Period& month : wanted)
        add_period(month);
    // A chosen month or year stays chosen while it has entries; once it has none, the
    // list shows every entry, where whatever just happened to it stays in view.
    // The same for the entries without a valid date, once the last is mended.
    int index = period_box_->findData(QVariant::fromValue(chosen));
    if (index < 0)
        index = period_box_->findData(QVariant::fromValue(Period::all()));
    period_box_->setCurrentIndex(index);
    filter_var = period_box_->currentText();
}

} // namespace app
