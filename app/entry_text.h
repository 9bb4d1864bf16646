// One entry in one line, as the status line and the undo steps name it:
// "14.12.2026 · Platzpflege · 2.50 h", and the same for the ear:
// "Platzpflege, 14. Dezember, 2,5 Stunden".
#pragma once

#include "app/message.h"
#include "store/store.h"

#include <QDate>
#include <QString>
#include <cstdint>
#include <string_view>

namespace app {

// An entry's three values, each shown and spoken.
struct EntryWords {
    // A plain day as DD.MM.YYYY, spoken "heute", "gestern", "14. Dezember";
    // any other date text as it stands; an empty date as "ohne Datum".
    Message day;
    // The activity on one line, cut after 40 characters with "…" (a 10 MB
    // activity costs no more than a short one); spoken as far as its last
    // whole word within 24 characters. An empty one is "ohne Tätigkeit".
    Message activity;
    // "2.50 h", spoken "2,5 Stunden"; hours stored as a text are that text.
    Message hours;

    // The whole entry: shown date · activity · hours, spoken activity, day
    // (left out when it is today), hours.
    Message line() const;
    // The same without the day in speech, for a message about an entry the
    // list shows: "Platzpflege, 2,5 Stunden".
    Message brief() const;
};

// `today` makes the spoken day short; an invalid date speaks every day with
// its year.
EntryWords entry_words(std::string_view datum, std::string_view taetigkeit, double stunden,
                       QDate today = {});
// The same for an entry exactly as its row holds it, whatever the storage
// class of each value: hours stored as a text are shown as that text.
EntryWords entry_words(const core::StoredEntry& entry, QDate today = {});

// The shown line alone.
QString entry_text(std::string_view datum, std::string_view taetigkeit, double stunden);
QString entry_text(const core::StoredEntry& entry);

// A count of entries: "1 Eintrag", "1.200 Einträge".
QString entries_text(std::int64_t count);

// What was typed into a field, as a message quotes it: „2h“, cut as above.
QString quoted(const QString& typed);

} // namespace app
