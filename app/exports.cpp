// The window's exports: the month's statement, the year's statement and the
// CSV file, each answered in the status line.
#include "app/app.h"
#include "app/period.h"
#include "statement/export.h"

#include <exception>
#include <iostream>

namespace app {
namespace {

// Passes the export's viewer call on and remembers whether it started.
struct WatchedViewer : statement::ViewerLauncher {
    explicit WatchedViewer(statement::ViewerLauncher& viewer) : inner(viewer) {}
    bool open(const QString& absolute_path) override {
        started = inner.open(absolute_path);
        return started;
    }
    statement::ViewerLauncher& inner;
    bool started = false;
};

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
        const Message opened =
            viewer.started ? Message(QStringLiteral(" — in Okular geöffnet"),
                                     QStringLiteral(" und in Okular geöffnet"))
                           : Message(QStringLiteral(" — Okular konnte nicht gestartet werden"),
                                     QStringLiteral(", Okular nicht gestartet"));
        tell(texts.written.arg(file_message(result.text), texts.opens ? opened : Message(),
                               subject));
        return;
    } catch (const std::exception& error) {
        failure = reason_message(QString::fromUtf8(error.what()));
    } catch (...) {
        failure = Message(QStringLiteral("unbekannter Fehler"));
    }
    std::cerr << "einsatzbuch: Export: " << failure.shown().toStdString() << '\n';
    tell(texts.failed.arg(failure, subject));
}

// The file's path is shown; a screen reader hears what was written and
// whether it opened, not where: the status line and its tooltip keep the path.
void App::export_pdf() {
    const store::Monat monat = export_month(period(), env_.clock->today());
    const Message month = month_message(monat);
    run_export({Message(QStringLiteral("Keine Einträge im %1: kein PDF geschrieben")).arg(month),
                Message(QStringLiteral("PDF für %3 geschrieben: %1%2"),
                        QStringLiteral("PDF für %3 geschrieben%2")),
                Message(QStringLiteral("PDF für %2 nicht geschrieben: %1"))},
               [&](const statement::ExportSeams& seams) {
                   return statement::erstelle_und_oeffne_pdf(seams, monat.monat, monat.jahr);
               },
               month);
}

void App::export_year() {
    const QDate today = env_.clock->today();
    const std::optional<store::Monat> monat = list_filter(period(), today);
    const int jahr = monat ? monat->jahr : today.year();
    const Message year = Message::verbatim(QString::number(jahr));
    run_export(
        {Message(QStringLiteral("Keine Einträge im Jahr %1: kein Jahresnachweis geschrieben"))
             .arg(year),
         Message(QStringLiteral("Jahresnachweis %3 geschrieben: %1%2"),
                 QStringLiteral("Jahresnachweis %3 geschrieben%2")),
         Message(QStringLiteral("Jahresnachweis %2 nicht geschrieben: %1"))},
        [&](const statement::ExportSeams& seams) {
            return statement::erstelle_jahresnachweis(seams, jahr);
        },
        year);
}

void App::export_csv() {
    const QDate today = env_.clock->today();
    const std::optional<store::Monat> monat = list_filter(period(), today);
    const Message what = monat ? Message(QStringLiteral("für %1")).arg(month_message(*monat))
                               : Message(QStringLiteral("aller Einträge"));
    run_export(
        {monat ? Message(QStringLiteral("Keine Einträge im %1: keine CSV-Datei geschrieben"))
                     .arg(month_message(*monat))
               : Message(QStringLiteral("Keine Einträge: keine CSV-Datei geschrieben")),
         Message(QStringLiteral("CSV-Datei %3 geschrieben: %1%2"),
                 QStringLiteral("CSV-Datei %3 geschrieben")),
         Message(QStringLiteral("CSV-Datei %2 nicht geschrieben: %1")), false,
         QStringLiteral("CSV Export")},
        [&](const statement::ExportSeams& seams) {
            return statement::exportiere_csv(seams, monat, today.year());
        },
        what);
}

} // namespace app
