// The period filter's labels and the months they stand for.
#pragma once

#include "store/store.h"

#include <QDate>
#include <QLatin1String>
#include <QString>
#include <optional>

namespace app {

inline constexpr QLatin1String alle_anzeigen{"Alle anzeigen"};
inline constexpr QLatin1String aktueller_monat{"Aktueller Monat"};
inline constexpr QLatin1String letzter_monat{"Letzter Monat"};

struct Monat {
    int monat = 1; // 1..12
    int jahr = 0;
    friend bool operator==(const Monat&, const Monat&) = default;
};

// The calendar month before the month of `day` (January -> December of the
// year before).
Monat previous_month(QDate day);

// The month filter the list uses for a label on `today`: this month for
// "Aktueller Monat", the month before for "Letzter Monat", none (all entries)
// for any other label.
std::optional<store::Monat> list_filter(const QString& label, QDate today);

// The month a statement is made for: this month when the label contains
// "Aktuell", otherwise the month before, also under "Alle anzeigen".
Monat export_month(const QString& label, QDate today);

} // namespace app
