#include "statement/export.h"

#include "statement/csv.h"
#include "statement/resource_path.h"
#include "statement/statement.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <cerrno>
#include <iostream>
#include <vector>

namespace statement {
namespace {

const QString keine_daten = QStringLiteral("Keine Daten gefunden.");

[[noreturn]] void fail(const QString& message) {
    throw StatementError(message.toStdString());
}

// Runs a read of the store; its failure becomes a StatementError in German.
template <typename Read> auto read_store(Read&& read) {
    try {
        return read();
    } catch (const store::Error& error) {
        fail(QStringLiteral("Die Datenbank kann nicht gelesen werden: %1.")
                 .arg(QString::fromStdString(error.reason())));
    }
}

// Why `folder` could not be made: the first piece of its path that is in the
// way or cannot be written in.
QString folder_failure(const QString& folder) {
    const QString start =
        QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden: ").arg(folder);
    QString path = QDir::cleanPath(folder);
    QString existing = path;
    while (!QFileInfo::exists(existing) && existing != QFileInfo(existing).path())
        existing = QFileInfo(existing).path();
    const QFileInfo info(existing);
    if (!info.isDir())
        return start + QStringLiteral("An der Stelle von „%1“ liegt eine Datei.").arg(existing);
    if (!info.isWritable())
        return start + QStringLiteral("Keine Schreibrechte im Ordner „%1“.").arg(existing);
    return start + QStringLiteral("Das Dateisystem hat es abgelehnt.");
}

// Reads name and club with their defaults.
struct Profile {
    QString user;
    QString verein;
};

Profile read_profile(const store::Store& store) {
    return read_store([&] {
        return Profile{QString::fromStdString(store.get_setting("name", "Unbekannt")),
                       QString::fromStdString(store.get_setting("verein", "Sportverein"))};
    });
}

// Makes the year's folder with its parents and returns it.
QString make_year_dir(const QString& folder, int jahr) {
    // Without a folder the statements would land in /<year>.
    if (folder.isEmpty())
        fail(QStringLiteral("Der Ordner für die Abrechnungen kann nicht angelegt werden: Kein "
                            "Benutzerordner bekannt."));
    const QString base_dir = statement_dir(folder, jahr);
    if (!QDir().mkpath(base_dir))
        fail(folder_failure(base_dir));
    return base_dir;
}

std::vector<core::MonatsEintrag> month_entries(const store::Store& store, int monat, int jahr) {
    return read_store([&] { return store.month_entries(core::Monat{jahr, monat}); });
}

void open_in_viewer(ViewerLauncher& viewer, const QString& filename) {
    const QString absolute = QFileInfo(filename).absoluteFilePath();
    if (viewer.open(absolute) == Viewer::none)
        std::cerr << "einsatzbuch: kein PDF-Programm konnte gestartet werden; die Datei liegt in "
                  << absolute.toStdString() << '\n';
}

} // namespace

bool SystemViewer::start_okular(const QString& absolute_path) {
    return QProcess::startDetached(QStringLiteral("okular"), {absolute_path});
}

bool SystemViewer::open_on_desktop(const QString& absolute_path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(absolute_path));
}

SystemViewer::SystemViewer(Start okular, Start desktop)
    : okular_(std::move(okular)), desktop_(std::move(desktop)) {}

Viewer SystemViewer::open(const QString& absolute_path) {
    if (okular_(absolute_path))
        return Viewer::okular;
    if (desktop_(absolute_path))
        return Viewer::desktop;
    return Viewer::none;
}

QString statement_dir(const QString& folder, int jahr) {
    return folder + QLatin1Char('/') + QString::number(jahr);
}

QString file_name(const QString& prefix, const QString& user, const QString& extension) {
    QString name = user;
    for (QChar& c : name) {
        // Control characters are all in the BMP, one unit each.
        if (c == u' ' || c == u'/' || c.category() == QChar::Other_Control ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u'_';
    }
    qsizetype budget = max_file_name_bytes - prefix.toUtf8().size() - extension.toUtf8().size();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    qsizetype end = 0;
    for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
        budget -= QStringView(name).mid(end, next - end).toUtf8().size();
        if (budget < 0)
            break;
        end = next;
    }
    return prefix + name.left(end) + extension;
}

QString statement_file_name(const QString& user, int monat, int jahr) {
    return file_name(
        QStringLiteral("Abrechnung_%1_%2_").arg(jahr).arg(monat, 2, 10, QLatin1Char('0')), user,
        QStringLiteral(".pdf"));
}

QString year_statement_file_name(const QString& user, int jahr) {
    return file_name(QStringLiteral("Jahresnachweis_%1_").arg(jahr), user, QStringLiteral(".pdf"));
}

QString csv_file_name(const QString& user, const std::optional<core::MonthSpan>& span) {
    const QString zeitraum =
        !span           ? QStringLiteral("alle")
        : span->single() ? QStringLiteral("%1_%2").arg(span->jahr()).arg(span->first().monat, 2,
                                                                          10, QLatin1Char('0'))
                         : QString::number(span->jahr());
    return file_name(QStringLiteral("Einsaetze_") + zeitraum + u'_', user, QStringLiteral(".csv"));
}

ExportResult erstelle_und_oeffne_pdf(const ExportSeams& seams, int monat, int jahr) {
    const Profile profile = read_profile(seams.store);
    const QString base_dir = make_year_dir(seams.folder, jahr);
    const QString filename =
        base_dir + QLatin1Char('/') + statement_file_name(profile.user, monat, jahr);

    const std::vector<core::MonatsEintrag> entries = month_entries(seams.store, monat, jahr);
    if (entries.empty())
        return {false, keine_daten};

    write_statement(filename, profile.user, profile.verein, monat, jahr, entries, seams.logo);
    open_in_viewer(seams.viewer, filename);
    return {true, filename};
}

ExportResult erstelle_jahresnachweis(const ExportSeams& seams, int jahr) {
    const Profile profile = read_profile(seams.store);
    const QString base_dir = make_year_dir(seams.folder, jahr);
    const QString filename =
        base_dir + QLatin1Char('/') + year_statement_file_name(profile.user, jahr);

    std::vector<MonatsEintraege> months;
    for (int monat = 1; monat <= 12; ++monat) {
        std::vector<core::MonatsEintrag> entries = month_entries(seams.store, monat, jahr);
        if (!entries.empty())
            months.push_back({monat, std::move(entries)});
    }
    if (months.empty())
        return {false, keine_daten};

    write_year_statement(filename, profile.user, profile.verein, jahr, months, seams.logo);
    open_in_viewer(seams.viewer, filename);
    return {true, filename};
}

ExportResult exportiere_csv(const ExportSeams& seams, const std::optional<core::MonthSpan>& span,
                            int jahr) {
    const Profile profile = read_profile(seams.store);
    const QString base_dir = make_year_dir(seams.folder, span ? span->jahr() : jahr);
    const QString filename = base_dir + QLatin1Char('/') + csv_file_name(profile.user, span);

    store::EinsatzListe rows;
    read_store([&] {
        seams.store.list_entries_into(rows, span);
        return 0;
    });
    if (rows.empty())
        return {false, keine_daten};

    const std::string bytes = csv_bytes(rows);
    save_file(filename, QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())));
    return {true, filename};
}

} // namespace statement
