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

// The months a list selects: one month, or the twelve of a calendar year.
// A month converts to the span of itself.
class MonthSpan {
public:
    MonthSpan(Monat monat) : jahr_(monat.jahr), first_(monat.monat), last_(monat.monat) {}
    static MonthSpan year(int jahr) { return MonthSpan(jahr, 1, 12); }

    int jahr() const { return jahr_; }
    Monat first() const { return {jahr_, first_}; }
    Monat last() const { return {jahr_, last_}; }
    // The month, when the span is one.
    bool single() const { return first_ == last_; }
    bool contains(const Monat& monat) const {
        return monat.jahr == jahr_ && monat.monat >= first_ && monat.monat <= last_;
    }

    friend bool operator==(const MonthSpan&, const MonthSpan&) = default;

private:
    MonthSpan(int jahr, int first, int last) : jahr_(jahr), first_(first), last_(last) {}

    int jahr_;
    int first_; // 1..12, the months of jahr_ from first_ to last_
    int last_;
};

} // namespace core
