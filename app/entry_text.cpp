#include "app/entry_text.h"

#include "core/datum.h"
#include "core/zahlen.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace app {
namespace {

constexpr int shown_characters = 40;

// At most `shown_characters` characters of `bytes` as one line, cut between
// two characters as the reader sees them, with "…" where it was cut.
QString shown(std::string_view bytes) {
    // A character takes at most four bytes in UTF-8: decode no more than needed.
    const std::size_t prefix = std::min<std::size_t>(bytes.size(), 4 * (shown_characters + 1));
    QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(prefix));
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    if (prefix == bytes.size() && text.size() <= shown_characters)
        return text;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(shown_characters);
    if (!graphemes.isAtBoundary())
        graphemes.toPreviousBoundary();
    return text.left(graphemes.position()) + QStringLiteral("…");
}

QString day_text(std::string_view datum) {
    if (const auto plain = core::plain_day(datum))
        return QStringLiteral("%1.%2.%3")
            .arg(static_cast<unsigned>(plain->day()), 2, 10, QLatin1Char('0'))
            .arg(static_cast<unsigned>(plain->month()), 2, 10, QLatin1Char('0'))
            .arg(static_cast<int>(plain->year()), 4, 10, QLatin1Char('0'));
    return datum.empty() ? QStringLiteral("ohne Datum") : shown(datum);
}

QString task_text(std::string_view taetigkeit) {
    return taetigkeit.empty() ? QStringLiteral("ohne Tätigkeit") : shown(taetigkeit);
}

QString hours_text(double stunden) {
    return QString::fromStdString(core::two_decimals(stunden)) + QStringLiteral(" h");
}

QString line(const QString& day, const QString& task, const QString& hours) {
    return QStringLiteral("%1 · %2 · %3").arg(day, task, hours);
}

// A stored value as a text without a copy: a text or a BLOB by its bytes, a
// number by its decimal form, made in `number`.
std::string_view value_text(const core::Value& value, std::string& number) {
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (const auto* blob = std::get_if<core::Blob>(&value))
        return blob->bytes;
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        number = std::to_string(*integer);
    else if (const auto* real = std::get_if<double>(&value))
        number = core::shortest_text(*real);
    return number;
}

} // namespace

QString entry_text(std::string_view datum, std::string_view taetigkeit, double stunden) {
    return line(day_text(datum), task_text(taetigkeit), hours_text(stunden));
}

QString entry_text(const core::StoredEntry& entry) {
    std::string datum, taetigkeit, stunden; // the decimal texts of numbers
    QString hours;
    if (const auto* real = std::get_if<double>(&entry.stunden))
        hours = hours_text(*real);
    else if (const auto* integer = std::get_if<std::int64_t>(&entry.stunden))
        hours = hours_text(static_cast<double>(*integer));
    else if (std::holds_alternative<std::monostate>(entry.stunden))
        hours = QStringLiteral("ohne Stunden");
    else // a text such as "1,5", or a BLOB
        hours = shown(value_text(entry.stunden, stunden)) + QStringLiteral(" h");
    return line(day_text(value_text(entry.datum, datum)),
                task_text(value_text(entry.taetigkeit, taetigkeit)), hours);
}

QString quoted(const QString& typed) {
    // No more than shown() looks at: a long text costs no more than a short one.
    const QByteArray bytes = typed.left(4 * (shown_characters + 1)).toUtf8();
    return QStringLiteral("„%1“").arg(shown(std::string_view(bytes.constData(), bytes.size())));
}

} // namespace app
