#include "app/day_picker.h"

#include "app/date_input.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QToolButton>

namespace app {

QCalendarWidget* pick_day(QLineEdit* field, QDate today,
                          const std::function<void(const QString&)>& say) {
    auto* calendar = new QCalendarWidget(field);
    calendar->setWindowFlags(Qt::Popup);
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    calendar->setAccessibleName(QStringLiteral("Kalender"));
    const QLocale german(QLocale::German, QLocale::Germany);
    calendar->setLocale(german);
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Without a translation Qt names its month buttons in English.
    const std::pair<const char*, const char*> buttons[] = {
        {"qt_calendar_prevmonth", "Voriger Monat"},
        {"qt_calendar_nextmonth", "Nächster Monat"},
        {"qt_calendar_monthbutton", "Monat wählen"},
        {"qt_calendar_yearbutton", "Jahr wählen"},
    };
    for (const auto& [name, text] : buttons)
        if (auto* button = calendar->findChild<QToolButton*>(QLatin1String(name))) {
            button->setToolTip(QString::fromUtf8(text));
            button->setAccessibleName(QString::fromUtf8(text));
        }

    const DateInput shown = read_date(field->text());
    const QDate day = QDate::fromString(shown.iso, Qt::ISODate);
    calendar->setSelectedDate(day.isValid() ? day : today);
    const auto in_words = [german](QDate shown) {
        return german.toString(shown, QStringLiteral("dddd, d. MMMM yyyy"));
    };
    QObject::connect(calendar, &QCalendarWidget::selectionChanged, calendar,
                     [calendar, say, in_words] { say(in_words(calendar->selectedDate())); });

    const QPointer<QLineEdit> back(field);
    const auto take = [calendar, back](QDate picked) {
        if (back)
            back->setText(picked.toString(Qt::ISODate));
        calendar->close();
    };
    QObject::connect(calendar, &QCalendarWidget::activated, calendar, take);
    QObject::connect(calendar, &QCalendarWidget::clicked, calendar, take);

    calendar->adjustSize();
    calendar->move(field->mapToGlobal(QPoint(0, field->height())));
    calendar->show();
    calendar->setFocus(Qt::PopupFocusReason);
    say(QStringLiteral("Kalender, %1").arg(in_words(calendar->selectedDate())));
    return calendar;
}

} // namespace app
