#include "app/period.h"

#include "statement/statement.h"

#include <algorithm>
#include <functional>

namespace app {

store::Monat month_of(QDate day) {
    return {day.year(), day.month()};
}

QString month_name(store::Monat monat) {
    const std::string_view name = statement::monate_de.at(static_cast<std::size_t>(monat.monat));
    return QStringLiteral("%1 %2")
        .arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())))
        .arg(monat.jahr);
}

QString Period::label() const {
    switch (kind_) {
    case Kind::all:
        return alle_anzeigen;
    case Kind::current:
        return aktueller_monat;
    case Kind::last:
        return letzter_monat;
    case Kind::month:
        return month_name(monat_);
    case Kind::invalid_dates:
        return QString::fromUtf8(ohne_gueltiges_datum);
    }
    return {};
}

std::optional<store::Monat> list_filter(const Period& period, QDate today) {
    switch (period.kind()) {
    case Period::Kind::all:
    case Period::Kind::invalid_dates:
        return std::nullopt;
    case Period::Kind::current:
        return month_of(today);
    case Period::Kind::last:
        return month_of(today).vorher();
    case Period::Kind::month:
        break;
    }
    return period.monat();
}

store::Monat export_month(const Period& period, QDate today) {
    return list_filter(period, today).value_or(month_of(today).vorher());
}

std::vector<Period> month_periods(const std::vector<store::Monat>& months, QDate today) {
    const store::Monat last = month_of(today).vorher();
    std::vector<store::Monat> earlier;
    for (const store::Monat& monat : months)
        if (monat < last)
            earlier.push_back(monat);
    std::sort(earlier.begin(), earlier.end(), std::greater<>());
    earlier.erase(std::unique(earlier.begin(), earlier.end()), earlier.end());
    std::vector<Period> periods;
    periods.reserve(earlier.size());
    for (const store::Monat& monat : earlier)
        periods.push_back(Period::of(monat));
    return periods;
}

} // namespace app
