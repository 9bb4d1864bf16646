// The date typed into the form, read as one calendar day. The form takes
// the ISO form and the German ones and stores the day as YYYY-MM-DD; what
// names no day is refused with the reason.
#pragma once

#include <QString>

namespace app {

struct DateInput {
    QString iso;    // "2026-03-05" when the text names a real day, else empty
    QString reason; // else why not, a whole sentence for the user
    // The same for the ear: without the text the user typed, which Orca
    // would read character by character.
    QString spoken_reason{};
};

// Reads, after blanks at either end:
//   JJJJ-MM-TT   2026-03-05, also 2026-3-5
//   TT.MM.JJJJ   05.03.2026, also 5.3.2026
//   TT.MM.JJ     5.3.26: a two-digit year is one of 2000 to 2099
// Anything else, a day the month lacks, or more after the day (a time, a
// word) gives the reason: "Kein gültiges Datum: „2026-02-30“ — der Februar
// 2026 hat 28 Tage".
DateInput read_date(const QString& typed);

} // namespace app
