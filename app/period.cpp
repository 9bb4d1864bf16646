#include "app/period.h"

namespace app {

Monat previous_month(QDate day) {
    const QDate before = QDate(day.year(), day.month(), 1).addDays(-1);
    return {before.month(), before.year()};
}

std::optional<store::Monat> list_filter(const QString& label, QDate today) {
    if (label == aktueller_monat)
        return store::Monat{today.year(), today.month()};
    if (label == letzter_monat) {
        const Monat before = previous_month(today);
        return store::Monat{before.jahr, before.monat};
    }
    return std::nullopt;
}

Monat export_month(const QString& label, QDate today) {
    if (label.contains(QStringLiteral("Aktuell")))
        return {today.month(), today.year()};
    return previous_month(today);
}

} // namespace app
