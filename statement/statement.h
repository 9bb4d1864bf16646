// The monthly statement: an A4 PDF with the club logo, the volunteer's name
// and club, a heading naming the month and a table of the month's entries
// with their total.
#pragma once

#include "statement/resource_path.h"
#include "store/store.h"

#include <QString>
#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace statement {

// German month names indexed by month number; index 0 is empty.
inline constexpr std::array<std::string_view, 13> monate_de = {
    "",     "Januar", "Februar",   "März",    "April",    "Mai",     "Juni",
    "Juli", "August", "September", "Oktober", "November", "Dezember"};

// A statement that cannot be made or written; the message says why.
class StatementError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// YYYY-MM-DD naming a real Gregorian day -> DD.MM.YYYY. Anything else (a time
// of day, a blank, 2025-02-30) throws StatementError naming the date.
std::string de_datum(std::string_view datum);

// The same for a stored date; a stored number is never a day and throws.
std::string de_datum_eintrag(const store::Datum& datum);

// Makes the statement of `monat` (1..12) of `jahr` and writes it to `filename`, replacing a file there only once the document is
// complete. The logo is drawn when a file exists at `logo` at this call.
// Throws StatementError on a bad date, hours that are no number, a total
// that is no finite number, an invalid month or a file that cannot be
// written; then no new file exists and an earlier file at `filename` is
// unchanged. Needs a QGuiApplication.
void write_statement(const QString& filename, const QString& user, const QString& verein, int monat,
                     int jahr, const std::vector<store::MonatsEintrag>& entries,
                     const QString& logo = logo_path());

} // namespace statement
