#include "statement/statement.h"

#include "store/datum.h"
#include "statement/document.h"

#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

namespace statement {
namespace {

// The date as it can stand in a one-line message: control bytes as \xNN.
std::string printable(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            shown.append("\\x").append(1, hex[byte >> 4]).append(1, hex[byte & 0xf]);
        else
            shown.append(1, c);
    }
    return shown;
}

[[noreturn]] void bad_date(std::string_view datum) {
    throw StatementError("Ungültiges Datum \"" + printable(datum) +
                         "\": erwartet wird ein Tag in der Form JJJJ-MM-TT");
}

} // namespace

std::string de_datum(std::string_view datum) {
    if (!store::plain_day(datum))
        bad_date(datum);
    std::string result;
    result.reserve(10);
    result.append(datum.substr(8, 2)).append(".").append(datum.substr(5, 2)).append(".");
    result.append(datum.substr(0, 4));
    return result;
}

std::string de_datum_eintrag(const store::Datum& datum) {
    if (const auto* text = std::get_if<std::string>(&datum))
        return de_datum(*text);
    bad_date(store::datum_text(datum)); // a stored number is never a day
}

void write_statement(const QString& filename, const QString& user, const QString& verein, int monat,
                     int jahr, const std::vector<store::MonatsEintrag>& entries,
                     const QString& logo) {
    const StatementContent content = compose_statement(user, verein, monat, jahr, entries);

    // The logo is optional: a missing or unreadable file leaves its cell empty.
    QImage image;
    if (QFileInfo(logo).isFile())
        image = flatten_logo(QImage(logo));

    QSaveFile file(filename);
    if (!file.open(QIODevice::WriteOnly))
        throw StatementError("Die Abrechnung kann nicht nach \"" + filename.toStdString() +
                             "\" geschrieben werden: " + file.errorString().toStdString());
    paint_statement(file, content, image);
    if (!file.commit())
        throw StatementError(
            "Die Abrechnung \"" + filename.toStdString() +
            "\" konnte nicht gespeichert werden: " + file.errorString().toStdString());
}

} // namespace statement
