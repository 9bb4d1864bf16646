#include "core/datum.h"

#include "core/chars.h"

#include <charconv>

namespace core {
namespace {

using namespace std::chrono;

// Reads `count` digits at the front of `text` into `value`, which must lie in
// [0, max]; advances `text` past them.
bool digits(std::string_view& text, std::size_t count, int max, int& value) {
    if (text.size() < count)
        return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!is_digit(text[i]))
            return false;
        value = value * 10 + (text[i] - '0');
    }
    text.remove_prefix(count);
    return value <= max;
}

bool take(std::string_view& text, char c) {
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}

void skip_spaces(std::string_view& text) {
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
}

// SQLite's rest of a time of day: nothing, or Z, or +HH:MM / -HH:MM, with
// blanks around it.
bool time_zone_rest(std::string_view text) {
    skip_spaces(text);
    if (take(text, 'Z') || take(text, 'z')) {
        skip_spaces(text);
        return text.empty();
    }
    if (text.empty())
        return true;
    if (!take(text, '+') && !take(text, '-'))
        return false;
    int hours = 0, minutes = 0;
    if (!digits(text, 2, 14, hours) || !take(text, ':') || !digits(text, 2, 59, minutes))
        return false;
    skip_spaces(text);
    return text.empty();
}

// HH:MM[:SS[.fraction]] and a time zone, as SQLite's date functions read it.
bool time_of_day(std::string_view text) {
    int value = 0;
    if (!digits(text, 2, 24, value) || !take(text, ':') || !digits(text, 2, 59, value))
        return false;
    if (take(text, ':')) {
        if (!digits(text, 2, 59, value))
            return false;
        if (text.size() >= 2 && text[0] == '.' && is_digit(text[1])) {
            text.remove_prefix(1);
            while (!text.empty() && is_digit(text.front()))
                text.remove_prefix(1);
        }
    }
    return time_zone_rest(text);
}

// YYYY-MM-DD with a day 01..31 whatever the month, then blanks or T's and
// optionally a time of day: the dates SQLite places in a month.
bool sqlite_date(std::string_view text) {
    int year = 0, month = 0, day = 0;
    if (!digits(text, 4, 9999, year) || !take(text, '-') || !digits(text, 2, 12, month) ||
        month < 1 || !take(text, '-') || !digits(text, 2, 31, day) || day < 1)
        return false;
    while (!text.empty() && (is_space(text.front()) || text.front() == 'T'))
        text.remove_prefix(1);
    return text.empty() || time_of_day(text);
}

bool is_now(std::string_view text) {
    if (text.size() != 3)
        return false;
    for (std::size_t i = 0; i < 3; ++i)
        if ((text[i] | 0x20) != "now"[i])
            return false;
    return true;
}

// A decimal number as SQLite reads one (blanks around it, sign, digits with
// at most one point, exponent), as the database also stores such a text.
std::optional<double> decimal_number(std::string_view text) {
    skip_spaces(text);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    std::string_view rest = text;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-'))
        rest.remove_prefix(1);
    std::size_t mantissa_digits = 0;
    while (!rest.empty() && is_digit(rest.front())) {
        rest.remove_prefix(1);
        ++mantissa_digits;
    }
    if (take(rest, '.'))
        while (!rest.empty() && is_digit(rest.front())) {
            rest.remove_prefix(1);
            ++mantissa_digits;
        }
    if (mantissa_digits == 0)
        return std::nullopt;
    if (!rest.empty() && (rest.front() == 'e' || rest.front() == 'E')) {
        rest.remove_prefix(1);
        if (!rest.empty() && (rest.front() == '+' || rest.front() == '-'))
            rest.remove_prefix(1);
        if (rest.empty() || !is_digit(rest.front()))
            return std::nullopt;
        while (!rest.empty() && is_digit(rest.front()))
            rest.remove_prefix(1);
    }
    if (!rest.empty())
        return std::nullopt;
    if (text.front() == '+')
        text.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt; // beyond a double: no day either
    return value;
}

// A stored number is a Julian day number to SQLite; it names a month with a
// four-digit year only from 0000-01-01 (day 1721059.5) up to the end of 9999.
DatumArt number_art(double julian_day) {
    return julian_day >= 1721059.5 && julian_day < 5373484.5 ? DatumArt::monat_ohne_tag
                                                             : DatumArt::ohne_monat;
}

} // namespace

std::optional<year_month_day> plain_day(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    int y = 0, m = 0, d = 0;
    std::string_view rest = text;
    if (!digits(rest, 4, 9999, y) || !take(rest, '-') || !digits(rest, 2, 99, m) ||
        !take(rest, '-') || !digits(rest, 2, 99, d))
        return std::nullopt;
    const year_month_day day{year{y}, month{static_cast<unsigned>(m)},
                             std::chrono::day{static_cast<unsigned>(d)}};
    if (!day.ok())
        return std::nullopt;
    return day;
}

DatumArt datum_art(std::string_view typed) {
    if (plain_day(typed))
        return DatumArt::tag;
    if (sqlite_date(typed) || time_of_day(typed) || is_now(typed))
        return DatumArt::monat_ohne_tag;
    if (const std::optional<double> number = decimal_number(typed))
        return number_art(*number);
    return DatumArt::ohne_monat;
}

} // namespace core
