// A calendar month: the one month type of the program, from the store's month
// filter up to the period filter and the statement's file name.
#pragma once

#include <string>

namespace core {

struct Monat {
    int jahr = 0;  // the year, as a number (2025)
    int monat = 1; // 1..12

    // Compared in calendar order. (No operator<=>: Qt's moc cannot read the
    // <compare> header that it would need.)
    friend bool operator==(const Monat&, const Monat&) = default;
    friend bool operator<(const Monat& a, const Monat& b) {
        return a.jahr != b.jahr ? a.jahr < b.jahr : a.monat < b.monat;
    }
    friend bool operator>(const Monat& a, const Monat& b) { return b < a; }
    friend bool operator<=(const Monat& a, const Monat& b) { return !(b < a); }
    friend bool operator>=(const Monat& a, const Monat& b) { return !(a < b); }

    // The month as SQLite's strftime('%m') writes it: "01".."12".
    std::string monat_text() const;
    // The year as strftime('%Y') writes it: four digits, "0999" for 999.
    std::string jahr_text() const;
    // The month before (January -> December of the year before) and after.
    Monat vorher() const { return monat == 1 ? Monat{jahr - 1, 12} : Monat{jahr, monat - 1}; }
    Monat nachher() const { return monat == 12 ? Monat{jahr + 1, 1} : Monat{jahr, monat + 1}; }
};

} // namespace core
