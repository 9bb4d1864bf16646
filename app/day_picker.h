// A month's calendar that drops down under the date field to pick the day.
#pragma once

#include <QDate>
#include <QString>
#include <functional>

class QCalendarWidget;
class QLineEdit;

namespace app {

// Opens the calendar under `field` on the day the field names, or on
// `today` when it names none. The arrows move the day, Page Up and Page
// Down the month; Return or a click puts the day into the field as
// YYYY-MM-DD and closes the calendar, Escape closes it and leaves the field
// as it was. Closed, the popup gives the keyboard back to where it was.
// `say` is told the chosen day in words whenever it changes ("Dienstag, 15.
// Dezember 2026"): a screen reader reads the calendar's whole week at each
// arrow. Returns the calendar, which deletes itself once closed.
QCalendarWidget* pick_day(QLineEdit* field, QDate today,
                          const std::function<void(const QString&)>& say);

} // namespace app
