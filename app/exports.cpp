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

// What the status line adds after a written file about its viewer.
QString opened_in(statement::Viewer viewer) {
    switch (viewer) {
    case statement::Viewer::okular:
        return QStringLiteral(" — in Okular geöffnet");
    case statement::Viewer::desktop:
        return QStringLiteral(" — mit dem Standardprogramm für PDF geöffnet");
    case statement::Viewer::none:
        break;
    }
    return QStringLiteral(" — kein PDF-Programm konnte gestartet werden");
}

} // namespace

void App::run_export(
    const ExportTexts& texts,
    const std::function<statement::ExportResult(const statement::ExportSeams&)>& work) {
    QString failure;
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
        QString said = texts.written.arg(result.text);
        if (texts.opens)
            said += opened_in(viewer.started);
        tell(said);
        return;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unbekannter Fehler");
    }
    std::cerr << "einsatzbuch: Export: " << failure.toStdString() << '\n';
    tell(texts.failed.arg(failure));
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
    const QString month = month_name(monat);
    run_export(
        {QStringLiteral("Keine Einträge im %1: kein PDF geschrieben").arg(month),
         QStringLiteral("PDF für %1 geschrieben: %2").arg(month, QStringLiteral("%1")),
         QStringLiteral("PDF für %1 nicht geschrieben: %2").arg(month, QStringLiteral("%1"))},
        [&](const statement::ExportSeams& seams) {
            return statement::erstelle_und_oeffne_pdf(seams, monat.monat, monat.jahr);
        });
}

void App::export_year() {
    const QDate today = env_.clock->today();
    const std::optional<core::MonthSpan> span = list_filter(period(), today);
    write_year_statement(span ? span->jahr() : today.year());
}

void App::write_year_statement(int jahr) {
    const QString year = QString::number(jahr);
    run_export(
        {QStringLiteral("Keine Einträge im Jahr %1: kein Jahresnachweis geschrieben").arg(year),
         QStringLiteral("Jahresnachweis %1 geschrieben: %2").arg(year, QStringLiteral("%1")),
         QStringLiteral("Jahresnachweis %1 nicht geschrieben: %2").arg(year, QStringLiteral("%1"))},
        [&](const statement::ExportSeams& seams) {
            return statement::erstelle_jahresnachweis(seams, jahr);
        });
}

void App::export_csv() {
    const QDate today = env_.clock->today();
    const std::optional<core::MonthSpan> span = list_filter(period(), today);
    const QString what = !span           ? QStringLiteral("aller Einträge")
                         : span->single() ? QStringLiteral("für ") + month_name(span->first())
                                          : QStringLiteral("für das Jahr %1").arg(span->jahr());
    run_export(
        {span ? QStringLiteral("Keine Einträge im %1: keine CSV-Datei geschrieben")
                    .arg(span_name(*span))
              : QStringLiteral("Keine Einträge: keine CSV-Datei geschrieben"),
         QStringLiteral("CSV-Datei %1 geschrieben: %2").arg(what, QStringLiteral("%1")),
         QStringLiteral("CSV-Datei %1 nicht geschrieben: %2").arg(what, QStringLiteral("%1")),
         false, QStringLiteral("CSV Export")},
        [&](const statement::ExportSeams& seams) {
            return statement::exportiere_csv(seams, span, today.year());
        });
}

void App::open_statements_folder() {
    const QString& folder = env_.statements;
    if (folder.isEmpty())
        return tell(QStringLiteral("Ordner Einsatzbelege nicht geöffnet: kein Benutzerordner bekannt"));
    if (!QDir().mkpath(folder))
        return tell(
            QStringLiteral("Ordner Einsatzbelege nicht geöffnet: %1 kann nicht angelegt werden")
                .arg(folder));
    if (!env_.file_manager || !env_.file_manager->open_folder(folder))
        return tell(QStringLiteral(
                        "Ordner Einsatzbelege nicht geöffnet: kein Dateimanager konnte starten: %1")
                        .arg(folder));
    tell(QStringLiteral("Ordner Einsatzbelege geöffnet: %1").arg(folder));
}

} // namespace app
