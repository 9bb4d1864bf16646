// The window's exports: the month's statement, the year's statement and the
// CSV file, each answered in the status line.
#include "app/app.h"
#include "app/flat_button.h"
#include "app/period.h"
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
        if (!result.success) {
            tell(texts.empty);
            env_.dialogs->show_info(this, texts.box_title, result.text);
            return;
        }
        // The path is shown; a screen reader hears what was written and
        // whether it opened, not where: the status line keeps the path.
        tell(texts.written.arg(file_message(result.text),
                               texts.opens ? opened_in(viewer.started) : Message(), subject));
        return;
    } catch (const std::exception& error) {
        failure = failure_reason(error);
    } catch (...) {
        failure = Message(QStringLiteral("unbekannter Fehler"));
    }
    std::cerr << "einsatzbuch: Export: " << failure.shown().toStdString() << '\n';
    tell(texts.failed.arg(failure, subject));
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
    run_export(
        {span ? Message(QStringLiteral("Keine Einträge im %1: keine CSV-Datei geschrieben"))
                    .arg(Message::verbatim(span_name(*span)))
              : Message(QStringLiteral("Keine Einträge: keine CSV-Datei geschrieben")),
         Message(QStringLiteral("CSV-Datei %3 geschrieben: %1%2"),
                 QStringLiteral("CSV-Datei %3 geschrieben")),
         Message(QStringLiteral("CSV-Datei %2 nicht geschrieben: %1"),
                 QStringLiteral("CSV-Datei nicht geschrieben: %1")),
         false,
         QStringLiteral("CSV Export")},
        [&](const statement::ExportSeams& seams) {
            return statement::exportiere_csv(seams, span, today.year());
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
