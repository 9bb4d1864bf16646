// What the period filter stands for, carried as the data of its drop-down's
// items: every entry, this month, last month, or one given month. The list
// and the export read the value, never the item's text.
#pragma once

#include "store/monat.h"

#include <QDate>
#include <QLatin1String>
#include <QMetaType>
#include <QString>
#include <optional>
#include <vector>

namespace app {

inline constexpr QLatin1String alle_anzeigen{"Alle anzeigen"};
inline constexpr QLatin1String aktueller_monat{"Aktueller Monat"};
inline constexpr QLatin1String letzter_monat{"Letzter Monat"};
inline constexpr const char* ohne_gueltiges_datum = "Einträge ohne gültiges Datum"; // UTF-8

// The month of `day`.
store::Monat month_of(QDate day);

// "November 2026".
QString month_name(store::Monat monat);

class Period {
public:
    enum class Kind { all, current, last, month, invalid_dates };

    Period() = default; // every entry
    static Period all() { return {}; }
    static Period current() { return Period(Kind::current, {}); }
    static Period last() { return Period(Kind::last, {}); }
    static Period of(store::Monat monat) { return Period(Kind::month, monat); }
    // The entries whose date no statement prints.
    static Period invalid_dates() { return Period(Kind::invalid_dates, {}); }

    Kind kind() const { return kind_; }
    // The given month; only meaningful for Kind::month.
    store::Monat monat() const { return monat_; }
    // The drop-down's text: "Alle anzeigen", "Aktueller Monat", "Letzter
    // Monat", the month's name, "November 2026", or "Einträge ohne gültiges
    // Datum".
    QString label() const;

    friend bool operator==(const Period&, const Period&) = default;

private:
    Period(Kind kind, store::Monat monat) : kind_(kind), monat_(monat) {}

    Kind kind_ = Kind::all;
    store::Monat monat_{}; // only for Kind::month
};

// The month the list shows for `period` on `today`: this month, the month
// before, the given month; none for all (every entry) and for the entries
// without a valid date.
std::optional<store::Monat> list_filter(const Period& period, QDate today);

// The month a statement is made for: the period's month, and under "Alle
// anzeigen" the month before today's.
store::Monat export_month(const Period& period, QDate today);

// The drop-down's items after its three fixed ones: one per month with
// entries before last month (the two fixed labels stand for the later ones),
// newest first. `months` are the months that hold entries, in any order.
std::vector<Period> month_periods(const std::vector<store::Monat>& months, QDate today);

} // namespace app

Q_DECLARE_METATYPE(app::Period)
