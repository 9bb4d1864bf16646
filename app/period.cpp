#include "app/period.h"

#include "statement/statement.h"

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

std::optional<store::Monat> list_filter(const QString& label, QDate today) {
    if (label == aktueller_monat)
        return month_of(today);
    if (label == letzter_monat)
        return month_of(today).vorher();
    return std::nullopt;
}

store::Monat export_month(const QString& label, QDate today) {
    if (label.contains(QStringLiteral("Aktuell")))
        return month_of(today);
    return month_of(today).vorher();
}

} // namespace app
