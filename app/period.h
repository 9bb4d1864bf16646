// The period filter's labels and the months they stand for.
#pragma once

#include "store/monat.h"
#include "store/store.h"

#include <QDate>
#include <QLatin1String>
#include <QString>
#include <optional>

namespace app {

inline constexpr QLatin1String alle_anzeigen{"Alle anzeigen"};
inline constexpr QLatin1String aktueller_monat{"Aktueller Monat"};
inline constexpr QLatin1String letzter_monat{"Letzter Monat"};

// The month of `day`.
store::Monat month_of(QDate day);

// "November 2026".
QString month_name(store::Monat monat);

// The month the list shows for a label on `today`: this month for
// "Aktueller Monat", the month before for "Letzter Monat", none (all
// entries) for any other label.
std::optional<store::Monat> list_filter(const QString& label, QDate today);

// The month a statement is made for: this month when the label contains
// "Aktuell", otherwise the month before, also under "Alle anzeigen".
store::Monat export_month(const QString& label, QDate today);

} // namespace app
