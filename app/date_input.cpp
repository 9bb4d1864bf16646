#include "app/date_input.h"

#include "app/entry_text.h"
#include "statement/document.h"

#include <QRegularExpression>
#include <chrono>

namespace app {
namespace {

DateInput refused(const QString& text, const QString& why, const QString& spoken_why = {}) {
    return {{},
            QStringLiteral("Kein gültiges Datum: %1 — %2").arg(quoted(text), why),
            QStringLiteral("Kein gültiges Datum, %1").arg(spoken_why.isEmpty() ? why : spoken_why)};
}

} // namespace

DateInput read_date(const QString& typed) {
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return {{}, QStringLiteral("Kein Datum eingegeben"), QStringLiteral("Kein Datum eingegeben")};

    // [0-9], not \d: other scripts' digits are no date here.
    static const QRegularExpression iso(QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})(?![0-9])"));
    static const QRegularExpression german(
        QStringLiteral("^([0-9]{1,2})\\.([0-9]{1,2})\\.([0-9]{4}|[0-9]{2})(?![0-9])"));
    int year = 0, month = 0, day = 0;
    QRegularExpressionMatch match = iso.match(text);
    if (match.hasMatch()) {
        year = match.captured(1).toInt();
        month = match.captured(2).toInt();
        day = match.captured(3).toInt();
    } else if (match = german.match(text); match.hasMatch()) {
        day = match.captured(1).toInt();
        month = match.captured(2).toInt();
        year = match.captured(3).toInt();
        if (match.capturedLength(3) == 2)
            year += 2000;
    } else {
        return refused(text, QStringLiteral("erwartet wird etwa 05.03.2026 oder 2026-03-05"),
                       QStringLiteral("erwartet werden Tag, Monat und Jahr"));
    }

    if (match.capturedLength(0) != text.size())
        return refused(text, QStringLiteral("nur den Tag eingeben, ohne Uhrzeit oder Text"));
    if (month < 1 || month > 12)
        return refused(text, QStringLiteral("einen %1. Monat gibt es nicht").arg(month));
    using namespace std::chrono;
    const auto days = static_cast<int>(
        static_cast<unsigned>((std::chrono::year{year} / static_cast<unsigned>(month) / last).day()));
    if (day < 1)
        return refused(text, QStringLiteral("einen Tag 0 gibt es nicht"));
    if (day > days)
        return refused(text,
                       QStringLiteral("der %1 %2 hat %3 Tage")
                           .arg(statement::monats_name(month))
                           .arg(year)
                           .arg(days),
                       // The year the user typed takes the voice two seconds.
                       QStringLiteral("der %1 hat %2 Tage")
                           .arg(statement::monats_name(month))
                           .arg(days));
    return {QStringLiteral("%1-%2-%3")
                .arg(year, 4, 10, QLatin1Char('0'))
                .arg(month, 2, 10, QLatin1Char('0'))
                .arg(day, 2, 10, QLatin1Char('0')),
            {}};
}

} // namespace app
