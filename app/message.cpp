#include "app/message.h"

#include "app/period.h"
#include "core/datum.h"
#include "core/monat.h"
#include "core/zahlen.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace app {
namespace {

QString month_word(int monat) {
    const std::string_view name = core::monate_de.at(static_cast<std::size_t>(monat));
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// A number written with a decimal point, for the ear: a decimal comma, no
// trailing zeros ("2.50": "2,5"; "3.00": "3"), "minus" for a sign.
QString spoken_number(QString number) {
    if (number.contains(QLatin1Char('.'))) {
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(QLatin1Char('.')))
            number.chop(1);
    }
    number.replace(QLatin1Char('.'), QLatin1Char(','));
    if (number.startsWith(QLatin1Char('-')))
        number = QStringLiteral("minus ") + number.mid(1);
    return number;
}

} // namespace

Message::Message(const QString& words) : shown_(words), spoken_(spoken_form(words)) {}

QString Message::fill(const QString& text, std::initializer_list<QString> values) {
    QString filled;
    filled.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('%') && i + 1 < text.size()) {
            const int n = text[i + 1].digitValue();
            if (n >= 1 && static_cast<std::size_t>(n) <= values.size()) {
                filled += *(values.begin() + (n - 1));
                ++i;
                continue;
            }
        }
        filled += c;
    }
    return filled;
}

Message::Message(QString shown, QString spoken)
    : shown_(std::move(shown)), spoken_(spoken_form(std::move(spoken))) {}

QString spoken_form(QString words) {
    // A voice reads "·" by its name ("Mittelpunkt") and runs over a dash:
    // both become a comma's pause.
    words.replace(QStringLiteral(" · "), QStringLiteral(", "));
    words.replace(QStringLiteral(" — "), QStringLiteral(", "));
    // Key names as words: "Strg+Umschalt+Z" is "Steuerung Umschalt Z".
    // (Qt writes a shortcut in English where its translation is missing.)
    static const QRegularExpression modifier(
        QStringLiteral("\\b(Strg|Ctrl|Umschalt|Shift|Alt)\\+(?=\\S)"));
    words.replace(modifier, QStringLiteral("\\1 "));
    static const QRegularExpression control(QStringLiteral("\\b(Strg|Ctrl) "));
    words.replace(control, QStringLiteral("Steuerung "));
    static const QRegularExpression shift(QStringLiteral("\\bShift "));
    words.replace(shift, QStringLiteral("Umschalt "));
    static const QRegularExpression key_word(QStringLiteral("\\b(Entf|Del)\\b"));
    words.replace(key_word, QStringLiteral("Entfernen"));
    static const QRegularExpression escape(QStringLiteral("\\bEsc\\b"));
    words.replace(escape, QStringLiteral("Escape"));
    words.replace(QStringLiteral("JJJJ-MM-TT"), QStringLiteral("Jahr-Monat-Tag"));
    return words;
}

Message day_message(std::string_view datum, QDate today) {
    const auto plain = core::plain_day(datum);
    if (!plain) {
        if (datum.empty())
            return Message::verbatim(QStringLiteral("ohne Datum"));
        return Message::verbatim(single_line(datum, 40));
    }
    const int day = static_cast<int>(static_cast<unsigned>(plain->day()));
    const int month = static_cast<int>(static_cast<unsigned>(plain->month()));
    const int year = static_cast<int>(plain->year());
    const QString shown = QStringLiteral("%1.%2.%3")
                              .arg(day, 2, 10, QLatin1Char('0'))
                              .arg(month, 2, 10, QLatin1Char('0'))
                              .arg(year, 4, 10, QLatin1Char('0'));
    const QDate date(year, month, day);
    QString spoken;
    if (date == today)
        spoken = QStringLiteral("heute");
    else if (date == today.addDays(-1))
        spoken = QStringLiteral("gestern");
    else if (year == today.year())
        spoken = QStringLiteral("%1. %2").arg(day).arg(month_word(month));
    else
        spoken = QStringLiteral("%1. %2 %3").arg(day).arg(month_word(month)).arg(year);
    return {shown, spoken};
}

Message hours_message(double stunden) {
    const QString text = QString::fromStdString(core::two_decimals(stunden));
    const QString number = spoken_number(text);
    const bool one = number == QLatin1String("1");
    return {text + QStringLiteral(" h"),
            number + (one ? QStringLiteral(" Stunde") : QStringLiteral(" Stunden"))};
}

Message total_message(const core::ExactSum& total) {
    const QString text = QString::fromStdString(total.text());
    return {QStringLiteral("Gesamtstunden: %1 h").arg(text),
            QStringLiteral("Gesamt %1").arg(spoken_number(text))};
}

Message month_message(core::Monat monat) {
    return Message::verbatim(month_name(monat));
}

Message file_message(const QString& path) {
    return {path, QFileInfo(path).fileName()};
}

Message reason_message(const QString& reason) {
    QString spoken = reason;
    // "Die Datei „…“ kann nicht geschrieben werden: " and "Der Ordner „…“
    // kann nicht angelegt werden: " name what the message says already.
    static const QRegularExpression preamble(
        QStringLiteral("^(Die Datei|Der Ordner) „[^“]*“ kann nicht (geschrieben|angelegt) "
                       "werden: "));
    spoken.remove(preamble);
    // A path in quotes is heard by its last name.
    static const QRegularExpression path(QStringLiteral("„(/[^“]*/)?([^“/]*)“"));
    spoken.replace(path, QStringLiteral("„\\2“"));
    if (spoken.endsWith(QLatin1Char('.')))
        spoken.chop(1);
    // The database's own words in brackets at the end are English and for
    // the log: the ear hears the German reason before them.
    static const QRegularExpression detail(QStringLiteral(" \\([^()]*\\)$"));
    spoken.remove(detail);
    return {reason, spoken};
}

} // namespace app
