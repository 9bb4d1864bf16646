#include "app/entry_text.h"

#include "core/datum.h"
#include "core/zahlen.h"

#include <QLocale>

namespace app {
namespace {

constexpr int shown_characters = 40;
// A voice takes about as long for these as for a short message: more would
// make every message about a long activity too long to listen to.
constexpr int spoken_characters = 24;

// The activity as far as its last whole word within spoken_characters (a
// single long word is cut inside), without the ellipsis a voice would name.
QString spoken_activity(QString text) {
    if (text.endsWith(QStringLiteral("…")))
        text.chop(1);
    if (text.size() <= spoken_characters)
        return text;
    const qsizetype blank = text.lastIndexOf(QLatin1Char(' '), spoken_characters);
    if (blank > 0)
        return text.left(blank).trimmed();
    return statement::grapheme_prefix(text, spoken_characters);
}

Message activity_message(std::string_view taetigkeit) {
    if (taetigkeit.empty())
        return Message::verbatim(QStringLiteral("ohne Tätigkeit"));
    const QString shown = single_line(taetigkeit, shown_characters);
    return {shown, spoken_activity(shown)};
}

bool said_as_today(const Message& day) {
    return day.spoken() == QLatin1String("heute");
}

} // namespace

Message EntryWords::line() const {
    const QString shown = QStringLiteral("%1 · %2 · %3");
    if (said_as_today(day))
        return Message(shown, QStringLiteral("%2, %3")).arg(day, activity, hours);
    return Message(shown, QStringLiteral("%2, %1, %3")).arg(day, activity, hours);
}

Message EntryWords::brief() const {
    return Message(QStringLiteral("%1 · %2 · %3"), QStringLiteral("%2, %3")).arg(day, activity, hours);
}

EntryWords entry_words(std::string_view datum, std::string_view taetigkeit, double stunden,
                       QDate today) {
    return {day_message(datum, today), activity_message(taetigkeit), hours_message(stunden)};
}

EntryWords entry_words(const core::StoredEntry& entry, QDate today) {
    std::string datum, taetigkeit, stunden; // the decimal texts of numbers
    Message hours;
    if (const auto* real = std::get_if<double>(&entry.stunden))
        hours = hours_message(*real);
    else if (const auto* integer = std::get_if<std::int64_t>(&entry.stunden))
        hours = hours_message(static_cast<double>(*integer));
    else if (std::holds_alternative<std::monostate>(entry.stunden))
        hours = Message::verbatim(QStringLiteral("ohne Stunden"));
    else { // a text such as "1,5", or a BLOB
        const QString text =
            single_line(core::value_text(entry.stunden, stunden), shown_characters);
        hours = {text + QStringLiteral(" h"), text + QStringLiteral(" Stunden")};
    }
    return {day_message(core::value_text(entry.datum, datum), today),
            activity_message(core::value_text(entry.taetigkeit, taetigkeit)), std::move(hours)};
}

QString entry_text(std::string_view datum, std::string_view taetigkeit, double stunden) {
    return entry_words(datum, taetigkeit, stunden).line().shown();
}

QString entry_text(const core::StoredEntry& entry) {
    return entry_words(entry).line().shown();
}

QString entries_text(std::int64_t count) {
    return count == 1 ? QStringLiteral("1 Eintrag")
                      : QStringLiteral("%1 Einträge")
                            .arg(QLocale(QLocale::German).toString(static_cast<qlonglong>(count)));
}

QString quoted(const QString& typed) {
    // No more than single_line() looks at: a long text costs no more than a
    // short one.
    const QByteArray bytes = typed.left(4 * (shown_characters + 1)).toUtf8();
    return QStringLiteral("„%1“").arg(
        single_line(std::string_view(bytes.constData(), bytes.size()), shown_characters));
}

} // namespace app
