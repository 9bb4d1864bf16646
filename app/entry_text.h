// One entry in one line, as the status line and the undo steps name it:
// "14.12.2026 · Platzpflege · 2.50 h".
#pragma once

#include <QString>
#include <string_view>

namespace app {

// A plain day is written DD.MM.YYYY, any other date text as it stands; an
// empty date or activity is named as missing. Hours with two decimals.
QString entry_text(std::string_view datum, std::string_view taetigkeit, double stunden);

} // namespace app
