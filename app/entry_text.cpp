#include "app/entry_text.h"

#include "store/datum.h"
#include "store/zahlen.h"

namespace app {
namespace {

QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QString entry_text(std::string_view datum, std::string_view taetigkeit, double stunden) {
    QString day;
    if (const auto plain = store::plain_day(datum))
        day = QStringLiteral("%1.%2.%3")
                  .arg(static_cast<unsigned>(plain->day()), 2, 10, QLatin1Char('0'))
                  .arg(static_cast<unsigned>(plain->month()), 2, 10, QLatin1Char('0'))
                  .arg(static_cast<int>(plain->year()), 4, 10, QLatin1Char('0'));
    else
        day = datum.empty() ? QStringLiteral("ohne Datum") : qt(datum);
    const QString task = taetigkeit.empty() ? QStringLiteral("ohne Tätigkeit") : qt(taetigkeit);
    return QStringLiteral("%1 · %2 · %3 h")
        .arg(day, task, QString::fromStdString(store::two_decimals(stunden)));
}

} // namespace app
