// The window's exports: the month's statement, the year's statement and the
// CSV file, each answered in the status line; the entries an export names
// are listed, each to be opened in the form.
#include "app/app.h"
#include "app/entry_text.h"
#include "app/flat_button.h"
#include "app/period.h"
#include "app/status_line.h"
#include "statement/export.h"

#include <QDir>
#include <exception>
#include <iostream>

namespace app {
namespace {

// Passes the export's viewer call on and remembers which viewer started.
struct WatchedViewer : statement::ViewerLauncher {
    explicit WatchedViewer(statement::ViewerLauncher& viewer) : inner(viewer) {}
    statement::Viewer open(const QString& absolute_path) override {
        started = inner.open(absolute_path);
        return started;
    }
    statement::ViewerLauncher& inner;
    statement::Viewer started = statement::Viewer::none;
};

// What the export names, in one short clause: "2 Einträge nicht enthalten,
// 1 Eintrag ohne gültiges Datum außerhalb"; empty when it names none.
QString named_summary(const statement::ExportResult& result) {
    const std::size_t outside = result.named_total - result.left_out - result.as_stored;
    QStringList parts;
    if (result.left_out > 0)
        parts << entries_text(std::int64_t(result.left_out)) + QStringLiteral(" nicht enthalten");
    if (result.as_stored > 0)
        parts << entries_text(std::int64_t(result.as_stored)) +
                     QStringLiteral(" mit ungültigem Datum oder Stunden");
    if (outside > 0)
        parts << entries_text(std::int64_t(outside)) +
                     QStringLiteral(" ohne gültiges Datum außerhalb");
    return parts.join(QStringLiteral(", "));
}

// Why an entry is named: "nicht enthalten: kein gültiges Datum".
QString reason(const statement::NamedEntry& named) {
    QStringList faults;
    if (named.bad_date)
        faults << QStringLiteral("kein gültiges Datum");
    if (named.bad_hours)
        faults << QStringLiteral("keine gültige Stundenzahl");
    QString where;
    switch (named.why) {
    case statement::NamedEntry::Why::left_out:
        where = QStringLiteral("nicht enthalten");
        break;
    case statement::NamedEntry::Why::as_stored:
        where = QStringLiteral("wie gespeichert");
        break;
    case statement::NamedEntry::Why::outside:
        where = QStringLiteral("außerhalb");
        break;
    }
    return where + QStringLiteral(": ") + faults.join(QStringLiteral(", "));
}

// What the status line adds after a written file about its viewer; for the
// ear it follows "geschrieben" directly.
Message opened_in(statement::Viewer viewer) {
    switch (viewer) {
    case statement::Viewer::okular:
        return {QStringLiteral(" — in Okular geöffnet"), QStringLiteral(" und in Okular geöffnet")};
    case statement::Viewer::desktop:
        return {QStringLiteral(" — mit dem Standardprogramm für PDF geöffnet"),
                QStringLiteral(" und mit dem Standardprogramm geöffnet")};
    case statement::Viewer::none:
        break;
    }
    return {QStringLiteral(" — kein PDF-Programm konnte gestartet werden"),
            QStringLiteral(", kein PDF-Programm gestartet")};
}

} // namespace

void App::run_export(
    const ExportTexts& texts,
    const std::function<statement::ExportResult(const statement::ExportSeams&)>& work,
    const Message& subject) {
    Message failure;
    try {
        const statement::ExportSeams seams = env_.export_seams();
        WatchedViewer viewer(seams.viewer);
        const statement::ExportResult result =
            work({seams.store, seams.folder, seams.logo, viewer});
        const Message summary(named_summary(result));
        if (!result.success && result.named.empty()) {
            tell(texts.empty);
            env_.dialogs->show_info(this, texts.box_title, result.text);
            return;
        }
        Message said = result.success
                           ? texts.written.arg(file_message(result.text),
                                               texts.opens ? opened_in(viewer.started) : Message(),
                                               subject)
                           : texts.unprintable;
        if (summary.isEmpty())
            return tell(said);
        // The status bar, read again later, says what was written and how
        // many to check.
        const QString check =
            entries_text(std::int64_t(result.named_total)) + QStringLiteral(" zu prüfen");
        const Message shown(
            QStringLiteral("%1 — %2").arg(said.shown(), summary.shown()),
            (result.success ? QStringLiteral("Geschrieben, ") : QStringLiteral("Nichts geschrieben, ")) +
                check);
        if (result.named.empty())
            return tell(shown);
        // The list of them opens at once and reads what was written with the
        // summary: a message heard beside it would wait for the list to close
        // and then run into the next one.
        if (lbl_status)
            lbl_status->show_unsaid(shown);
        offer_named(result, said.spoken(), summary.shown());
        return;
    } catch (const std::exception& error) {
        failure = failure_reason(error);
    } catch (...) {
        failure = Message(QStringLiteral("unbekannter Fehler"));
    }
    std::cerr << "einsatzbuch: Export: " << failure.shown().toStdString() << '\n';
    tell(texts.failed.arg(failure, subject));
}

void App::offer_named(const statement::ExportResult& result, const QString& outcome,
                      const QString& summary) {
    std::vector<Message> lines;
    lines.reserve(result.named.size());
    for (const statement::NamedEntry& named : result.named)
        lines.push_back(Message(QStringLiteral("%1 — %2"), QStringLiteral("%1, %2"))
                            .arg(entry_words(named.entry, env_.clock->today()).line(),
                                 Message(reason(named))));
    QString text = summary + QLatin1Char('.');
    text[0] = text[0].toUpper();
    text = outcome + QStringLiteral(". ") + text;
    if (result.named_total > result.named.size())
        text += QStringLiteral(" Die ersten %1 stehen hier.").arg(result.named.size());
    text += QStringLiteral(" Bearbeiten lädt den gewählten Eintrag ins Formular.");
    const std::optional<int> chosen =
        env_.dialogs->choose_entry(this, QStringLiteral("Einträge prüfen"), text, lines);
    if (!chosen || *chosen < 0 || std::size_t(*chosen) >= result.named.size())
        return;
    const std::int64_t id = result.named[std::size_t(*chosen)].entry.id;
    store::EinsatzListe rows;
    if (!env_.store.read_entry_into(rows, id)) {
        tell(Message(QStringLiteral("Den Eintrag gibt es nicht mehr: %1"))
                 .arg(entry_words(result.named[std::size_t(*chosen)].entry, env_.clock->today())
                          .line()));
        return;
    }
    edit(rows.at(0));
}

void App::describe_export(QDate today) {
    // The tooltip is also the button's accessible description; setting the
    // description itself would send Qt 6.4's description-change event, which
    // reaches Orca 43 without its text.
    const core::MonthSpan span = export_span(period(), today);
    export_button_->setToolTip(
        span.single()
            ? QStringLiteral("Schreibt die Abrechnung für %1 und öffnet sie")
                  .arg(month_name(span.first()))
            : QStringLiteral("Schreibt den Jahresnachweis %1 und öffnet ihn").arg(span.jahr()));
}

void App::export_pdf() {
    const core::MonthSpan span = export_span(period(), env_.clock->today());
    if (!span.single())
        return write_year_statement(span.jahr());
    const core::Monat monat = span.first();
    const Message month = month_message(monat);
    run_export({Message(QStringLiteral("Keine Einträge im %1: kein PDF geschrieben")).arg(month),
                Message(QStringLiteral("Keine druckbaren Einträge im %1: kein PDF geschrieben"))
                    .arg(month),
                Message(QStringLiteral("PDF für %3 geschrieben: %1%2"),
                        QStringLiteral("PDF für %3 geschrieben%2")),
                // The ear hears the reason at once: the month is the one just chosen.
                Message(QStringLiteral("PDF für %2 nicht geschrieben: %1"),
                        QStringLiteral("PDF nicht geschrieben: %1"))},
               [&](const statement::ExportSeams& seams) {
                   return statement::erstelle_und_oeffne_pdf(seams, monat);
               },
               month);
}

void App::export_year() {
    const QDate today = env_.clock->today();
    const std::optional<core::MonthSpan> span = list_filter(period(), today);
    write_year_statement(span ? span->jahr() : today.year());
}

void App::write_year_statement(int jahr) {
    const Message year = Message::verbatim(QString::number(jahr));
    run_export(
        {Message(QStringLiteral("Keine Einträge im Jahr %1: kein Jahresnachweis geschrieben"))
             .arg(year),
         Message(QStringLiteral("Keine druckbaren Einträge im Jahr %1: kein Jahresnachweis "
                                "geschrieben"))
             .arg(year),
         Message(QStringLiteral("Jahresnachweis %3 geschrieben: %1%2"),
                 QStringLiteral("Jahresnachweis %3 geschrieben%2")),
         Message(QStringLiteral("Jahresnachweis %2 nicht geschrieben: %1"),
                 QStringLiteral("Jahresnachweis nicht geschrieben: %1"))},
        [&](const statement::ExportSeams& seams) {
            return statement::erstelle_jahresnachweis(seams, jahr);
        },
        year);
}

void App::export_csv() {
    const QDate today = env_.clock->today();
    const std::optional<core::MonthSpan> span = list_filter(period(), today);
    const Message what =
        !span            ? Message(QStringLiteral("aller Einträge"))
        : span->single() ? Message(QStringLiteral("für %1")).arg(month_message(span->first()))
                         : Message(QStringLiteral("für das Jahr %1"))
                               .arg(Message::verbatim(QString::number(span->jahr())));
    const Message none =
        span ? Message(QStringLiteral("Keine Einträge im %1: keine CSV-Datei geschrieben"))
                   .arg(Message::verbatim(span_name(*span)))
             : Message(QStringLiteral("Keine Einträge: keine CSV-Datei geschrieben"));
    run_export(
        {none, none,
         Message(QStringLiteral("CSV-Datei %3 geschrieben: %1%2"),
                 QStringLiteral("CSV-Datei %3 geschrieben")),
         Message(QStringLiteral("CSV-Datei %2 nicht geschrieben: %1"),
                 QStringLiteral("CSV nicht geschrieben: %1")),
         false,
         QStringLiteral("CSV Export")},
        [&](const statement::ExportSeams& seams) {
            return statement::exportiere_csv(seams, span);
        },
        what);
}

void App::open_statements_folder() {
    const QString& folder = env_.statements;
    if (folder.isEmpty())
        return tell(Message(
            QStringLiteral("Ordner Einsatzbelege nicht geöffnet: kein Benutzerordner bekannt")));
    // The path is shown, and not heard: the folder's name is in the words.
    const Message path{folder, QString()};
    if (!QDir().mkpath(folder))
        return tell(
            Message(QStringLiteral("Ordner Einsatzbelege nicht geöffnet: %1 kann nicht angelegt "
                                   "werden"),
                    QStringLiteral("Ordner Einsatzbelege nicht geöffnet: er kann nicht angelegt "
                                   "werden"))
                .arg(path));
    if (!env_.file_manager || !env_.file_manager->open_folder(folder))
        return tell(Message(QStringLiteral("Ordner Einsatzbelege nicht geöffnet: kein "
                                           "Dateimanager konnte starten: %1"),
                            QStringLiteral("Ordner Einsatzbelege nicht geöffnet: kein "
                                           "Dateimanager konnte starten"))
                        .arg(path));
    tell(Message(QStringLiteral("Ordner Einsatzbelege geöffnet: %1"),
                 QStringLiteral("Ordner Einsatzbelege geöffnet"))
             .arg(path));
}

} // namespace app
