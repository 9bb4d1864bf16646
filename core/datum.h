// What a date text is worth to the month views and to the statement. The
// views select a month through SQLite's date functions, which read more forms
// than a plain day; the statement takes only a plain, real day. One check for
// both, so that the window's warning and the statement never disagree.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace core {

// YYYY-MM-DD, exactly ten characters, naming a real Gregorian day.
std::optional<std::chrono::year_month_day> plain_day(std::string_view text);

enum class DatumArt {
    tag,            // a plain real day: in its month's view and on its statement
    monat_ohne_tag, // SQLite places it in a month, but it is no plain day (a time
                    // of day, 2025-02-30, "now"): listed there, refused by the statement
    ohne_monat,     // in no month at all: listed only under "Alle anzeigen"
};

// The kind of a date as typed into the form, or as a stored date is shown
// (datum_text). A text that reads as a decimal number is judged as the number
// the database stores it as; a stored number's text reads back as that number.
DatumArt datum_art(std::string_view text);

} // namespace core
