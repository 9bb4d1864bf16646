#include "app/period.h"

#include <algorithm>
#include <functional>

namespace app {

core::Monat month_of(QDate day) {
    return {day.year(), day.month()};
}

QString month_name(core::Monat monat) {
    const std::string_view name = monat.name();
    return QStringLiteral("%1 %2")
        .arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())))
        .arg(monat.jahr);
}

QString span_name(const core::MonthSpan& span) {
    return span.single() ? month_name(span.first())
                         : QStringLiteral("Jahr %1").arg(span.jahr());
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
    case Kind::year:
        return span_name(core::MonthSpan::year(jahr()));
    case Kind::invalid_dates:
        return QString::fromUtf8(ohne_gueltiges_datum);
    }
    return {};
}

std::optional<core::MonthSpan> list_filter(const Period& period, QDate today) {
    switch (period.kind()) {
    case Period::Kind::all:
    case Period::Kind::invalid_dates:
        return std::nullopt;
    case Period::Kind::current:
        return month_of(today);
    case Period::Kind::last:
        return month_of(today).vorher();
    case Period::Kind::month:
        return period.monat();
    case Period::Kind::year:
        return core::MonthSpan::year(period.jahr());
    }
    return std::nullopt;
}

core::MonthSpan export_span(const Period& period, QDate today) {
    return list_filter(period, today).value_or(month_of(today).vorher());
}

std::vector<Period> later_periods(const std::vector<core::Monat>& months, QDate today) {
    std::vector<core::Monat> sorted = months;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<Period> periods;
    const core::Monat last = month_of(today).vorher();
    for (const core::Monat& monat : sorted)
        if (monat < last)
            periods.push_back(Period::of(monat));
    for (std::size_t i = 0; i < sorted.size(); ++i)
        if (i == 0 || sorted[i].jahr != sorted[i - 1].jahr)
            periods.push_back(Period::year(sorted[i].jahr));
    return periods;
}

} // namespace app
