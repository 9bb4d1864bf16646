#include "app/period.h"

namespace app {

Monat previous_month(QDate day) {
    const QDate before = QDate(day.year(), day.month(), 1).addDays(-1);
    return {before.month(), before.year()};
}

std::optional<store::MonatsFilter> list_filter(const QString& label, QDate today) {
    if (label == aktueller_monat)
        return store::monats_filter(today.month(), today.year());
    if (label == letzter_monat) {
        const Monat before = previous_month(today);
        return store::monats_filter(before.monat, before.jahr);
    }
    return std::nullopt;
}

Monat export_month(const QString& label, QDate today) {
    if (label.contains(QStringLiteral("Aktuell")))
        return {today.month(), today.year()};
    return previous_month(today);
}

} // namespace app
