// What the window says after an action, in two forms: as it is shown (the
// status line and its tooltip: the whole text, paths included) and as a
// screen reader speaks it, written for the ear: no "·" (a pause instead),
// dates as a voice reads them well ("14. Dezember", "heute"), hours in
// "Stunden" with a decimal comma, a file by its name, German key names
// ("Steuerung Z"). Every message of the window is a Message: the status line
// shows the one form and hands the other to the screen reader.
//
// A message is put together from words of the program's own and values:
// (the spoken form of the words follows from what is shown, or is given
// beside it when the ear needs other or fewer words)
//
//     Message(QStringLiteral("Gespeichert: %1 — %2")).arg(entry_message(...), total_message(...))
//
// The words' spoken form follows from them by spoken_form(); each value
// brings its own (the builders below). A text the user typed (an activity, a
// name) goes in with Message::verbatim(): it is spoken as it stands.
#pragma once

#include "core/exact_sum.h"
#include "core/monat.h"
#include "statement/line_text.h"

#include <QDate>
#include <QString>
#include <initializer_list>
#include <string_view>

namespace app {

class Message {
public:
    Message() = default;
    // Words of the program's own; spoken as spoken_form() makes them.
    explicit Message(const QString& words);
    // Words whose spoken form says something else, or less, than what is
    // shown; the spoken form is written as the screen shows words ("Strg+Z")
    // and goes through spoken_form() too.
    Message(QString shown, QString spoken);
    // A text the user typed: spoken exactly as it is shown.
    static Message verbatim(const QString& text) {
        Message message;
        message.shown_ = text;
        message.spoken_ = text;
        return message;
    }

    const QString& shown() const { return shown_; }
    const QString& spoken() const { return spoken_; }
    bool isEmpty() const { return shown_.isEmpty() && spoken_.isEmpty(); }

    // Fills the place markers %1 to %9 with `values` in both forms at once:
    // %1 is the first value, %2 the second, also in a form that leaves %1
    // out or puts %2 first; a value that itself holds "%2" is not filled
    // again.
    template <typename... Values> Message arg(const Values&... values) const {
        Message filled;
        filled.shown_ = fill(shown_, {values.shown()...});
        filled.spoken_ = fill(spoken_, {values.spoken()...});
        return filled;
    }

    friend bool operator==(const Message&, const Message&) = default;

private:
    static QString fill(const QString& text, std::initializer_list<QString> values);

    QString shown_;
    QString spoken_;
};

// The spoken form of words of the program's own: "·" and a dash between
// words become a comma; key names are said as words ("Strg+Z":
// "Steuerung Z", "Entf": "Entfernen"); "JJJJ-MM-TT" is "Jahr-Monat-Tag".
// Place markers (%1) stay as they are.
QString spoken_form(QString words);

using statement::single_line;

// A stored date: a plain day as DD.MM.YYYY, spoken "heute", "gestern" or
// "14. Dezember" (with the year when it is not `today`'s); any other text as
// it stands (cut after 40 characters); an empty one as "ohne Datum".
Message day_message(std::string_view datum, QDate today);
// Hours with two decimals and " h" ("2.50 h"), spoken with a decimal comma
// and without trailing zeros ("2,5 Stunden", "1 Stunde", "minus 1,5 Stunden").
Message hours_message(double stunden);
// "Gesamtstunden: 7.25 h", spoken "Gesamt 7,25".
Message total_message(const core::ExactSum& total);
// "November 2026" in both forms.
Message month_message(core::Monat monat);
// A file written: its whole path shown, spoken by its name alone.
Message file_message(const QString& path);
// Why something failed, as a library wrote it: shown whole, spoken once and
// without paths (the part that names the file that was not written is left
// out: the message around it says so already; a path becomes its last name).
Message reason_message(const QString& reason);

} // namespace app
