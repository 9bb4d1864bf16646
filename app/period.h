// What the period filter stands for, carried as the data of its drop-down's
// items: every entry, this month, last month, one given month or one year.
// The list and the export read the value, never the item's text.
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
inline constexpr const char* ohne_gueltiges_datum = "Einträge ohne gültiges Datum"; // UTF-8

// The month of `day`.
core::Monat month_of(QDate day);

// "November 2026".
QString month_name(core::Monat monat);

// "November 2026" for one month, "Jahr 2026" for a year.
QString span_name(const core::MonthSpan& span);

class Period {
public:
    enum class Kind { all, current, last, month, year, invalid_dates };

    Period() = default; // every entry
    static Period all() { return {}; }
    static Period current() { return Period(Kind::current, {}); }
    static Period last() { return Period(Kind::last, {}); }
    static Period of(core::Monat monat) { return Period(Kind::month, monat); }
    static Period year(int jahr) { return Period(Kind::year, {jahr, 1}); }
    // The entries whose date no statement prints.
    static Period invalid_dates() { return Period(Kind::invalid_dates, {}); }

    Kind kind() const { return kind_; }
    // The given month; only meaningful for Kind::month.
    core::Monat monat() const { return monat_; }
    // The given year; only meaningful for Kind::month and Kind::year.
    int jahr() const { return monat_.jahr; }
    // The drop-down's text: "Alle anzeigen", "Aktueller Monat", "Letzter
    // Monat", the month's name, "November 2026", "Jahr 2026", or "Einträge
    // ohne gültiges Datum".
    QString label() const;

    friend bool operator==(const Period&, const Period&) = default;

private:
    Period(Kind kind, core::Monat monat) : kind_(kind), monat_(monat) {}

    Kind kind_ = Kind::all;
    core::Monat monat_{}; // the month for Kind::month, the year for Kind::year
};

// The months the list shows for `period` on `today`: this month, the month
// before, the given month or year; none for all (every entry) and for the
// entries without a valid date.
std::optional<core::MonthSpan> list_filter(const Period& period, QDate today);

// What "PDF Export (Okular)" writes a statement of: the period's month or
// year, and under "Alle anzeigen" the month before today's.
core::MonthSpan export_span(const Period& period, QDate today);

// The drop-down's items after its three fixed ones: one per month with
// entries before last month (the two fixed labels stand for the later ones),
// newest first, then one per year with entries, newest first. `months` are
// the months that hold entries, in any order.
std::vector<Period> later_periods(const std::vector<core::Monat>& months, QDate today);

} // namespace app

Q_DECLARE_METATYPE(app::Period)
