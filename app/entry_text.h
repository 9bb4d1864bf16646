// One entry in one line, as the status line and the undo steps name it:
// "14.12.2026 · Platzpflege · 2.50 h".
#pragma once

#include "store/store.h"

#include <QString>
#include <string_view>

namespace app {

// A plain day is written DD.MM.YYYY, any other date text as it stands; an
// empty date or activity is named as missing. Hours with two decimals. A
// long text is cut after 40 characters with "…" (a 10 MB activity costs no
// more than a short one), and line breaks become blanks.
QString entry_text(std::string_view datum, std::string_view taetigkeit, double stunden);
// The same for an entry exactly as its row holds it, whatever the storage
// class of each value: hours stored as a text are shown as that text.
QString entry_text(const core::StoredEntry& entry);

// What was typed into a field, as a message quotes it: „2h“, cut as above.
QString quoted(const QString& typed);

} // namespace app
