// What the period filter stands for, carried as the data of its drop-down's
// items: every entry, this month, last month, or one given month. The list
// and the export read the value, never the item's text.
#pragma once

#include "core/monat.h"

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

// The month of `day`.
core::Monat month_of(QDate day);

// "November 2026".
QString month_name(core::Monat monat);

class Period {
public:
    enum class Kind { all, current, last, month };

    Period() = default; // every entry
    static Period all() { return {}; }
    static Period current() { return Period(Kind::current, {}); }
    static Period last() { return Period(Kind::last, {}); }
    static Period of(core::Monat monat) { return Period(Kind::month, monat); }

    Kind kind() const { return kind_; }
    // The given month; only meaningful for Kind::month.
    core::Monat monat() const { return monat_; }
    // The drop-down's text: "Alle anzeigen", "Aktueller Monat", "Letzter
    // Monat", or the month's name, "November 2026".
    QString label() const;

    friend bool operator==(const Period&, const Period&) = default;

private:
    Period(Kind kind, core::Monat monat) : kind_(kind), monat_(monat) {}

    Kind kind_ = Kind::all;
    core::Monat monat_{}; // only for Kind::month
};

// The month the list shows for `period` on `today`: this month, the month
// before, the given month; none (every entry) for all.
std::optional<core::Monat> list_filter(const Period& period, QDate today);

// The month a statement is made for: the period's month, and under "Alle
// anzeigen" the month before today's.
core::Monat export_month(const Period& period, QDate today);

// The drop-down's items after its three fixed ones: one per month with
// entries before last month (the two fixed labels stand for the later ones),
// newest first. `months` are the months that hold entries, in any order.
std::vector<Period> month_periods(const std::vector<core::Monat>& months, QDate today);

} // namespace app

Q_DECLARE_METATYPE(app::Period)
