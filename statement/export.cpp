#include "statement/export.h"

#include "statement/csv.h"
#include "statement/resource_path.h"
#include "statement/statement.h"
#include "core/entry.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <QUrl>
#include <cerrno>
#include <iostream>
#include <vector>

namespace statement {
namespace {

const QString keine_daten = QStringLiteral("Keine Daten gefunden.");
const QString keine_druckbaren = QStringLiteral("Keine druckbaren Einträge gefunden.");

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

// Makes `dir` with its parents and returns it.
QString make_dir(const QString& dir) {
    // Without a folder the statements would land at the file system's root.
    if (dir.isEmpty())
        fail(QStringLiteral("Der Ordner für die Abrechnungen kann nicht angelegt werden: Kein "
                            "Benutzerordner bekannt."));
    if (!QDir().mkpath(dir))
        fail(folder_failure(dir));
    return dir;
}

// "<jahr>_<MM>": the month in a file name.
QString month_in_name(core::Monat monat) {
    return QStringLiteral("%1_%2").arg(monat.jahr).arg(monat.monat, 2, 10, QLatin1Char('0'));
}

// Makes the year's folder with its parents and returns it.
QString make_year_dir(const QString& folder, int jahr) {
    return make_dir(folder.isEmpty() ? folder : statement_dir(folder, jahr));
}

// The months of a span, in calendar order.
std::vector<core::Monat> months_of(const core::MonthSpan& span) {
    std::vector<core::Monat> months;
    for (core::Monat monat = span.first(); monat <= span.last(); monat = monat.nachher())
        months.push_back(monat);
    return months;
}

// A printable entry as the statement takes it; its activity as the list
// shows it.
core::MonatsEintrag statement_entry(const store::EntryView& entry) {
    const double stunden = entry.stunden.kind == store::EinsatzListe::Kind::integer
                               ? double(entry.stunden.integer)
                               : entry.stunden.real;
    const store::ValueView& taetigkeit = entry.taetigkeit;
    std::string number; // a number's or NULL's text
    const std::string_view activity =
        taetigkeit.kind == store::EinsatzListe::Kind::text ||
                taetigkeit.kind == store::EinsatzListe::Kind::blob
            ? taetigkeit.bytes // its bytes as they stand, copied once below
            : core::value_text(store::stored_value(taetigkeit), number);
    return {std::string(entry.datum.bytes), std::string(activity), stunden};
}

// Collects what an export names, up to max_named entries of them.
class Naming {
public:
    // Names the entry when a statement cannot print it; true when it does.
    bool left_out_of_statement(const store::EntryView& entry) {
        if (!name(entry, NamedEntry::Why::left_out))
            return false;
        ++left_out_;
        return true;
    }
    // Names the entry when the CSV file holds it only as stored.
    void written_as_stored(const store::EntryView& entry) {
        if (name(entry, NamedEntry::Why::as_stored))
            ++as_stored_;
    }
    // Names every entry whose date is no plain day and which SQLite places
    // in none of `months`.
    void name_outside(const store::Store& store, const std::vector<core::Monat>& months) {
        read_store([&] {
            store.stream_invalid_dates(
                [&](const store::EntryView& entry, const std::optional<core::Monat>& monat) {
                    if (!monat || std::find(months.begin(), months.end(), *monat) == months.end())
                        name(entry, NamedEntry::Why::outside);
                });
        });
    }
    // The entries the statement leaves out, for its note.
    std::vector<core::StoredEntry> left_out_entries() const {
        std::vector<core::StoredEntry> entries;
        for (const NamedEntry& named : named_)
            if (named.why == NamedEntry::Why::left_out)
                entries.push_back(named.entry);
        return entries;
    }
    ExportResult result(bool success, const QString& text) {
        return {success, text, std::move(named_), total_, left_out_, as_stored_};
    }

private:
    bool name(const store::EntryView& entry, NamedEntry::Why why) {
        const bool bad_date = !store::is_plain_day(entry.datum);
        const bool bad_hours = !store::is_plain_hours(entry.stunden);
        if (!bad_date && !bad_hours)
            return false;
        ++total_;
        if (named_.size() < max_named)
            named_.push_back({why, store::stored_entry(entry), bad_date, bad_hours});
        return true;
    }

    std::vector<NamedEntry> named_;
    std::size_t total_ = 0;
    std::size_t left_out_ = 0;
    std::size_t as_stored_ = 0;
};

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

QString statement_file_name(const QString& user, core::Monat monat) {
    return file_name(QStringLiteral("Abrechnung_") + month_in_name(monat) + u'_', user,
                     QStringLiteral(".pdf"));
}

QString year_statement_file_name(const QString& user, int jahr) {
    return file_name(QStringLiteral("Jahresnachweis_%1_").arg(jahr), user, QStringLiteral(".pdf"));
}

QString csv_file_name(const QString& user, const std::optional<core::MonthSpan>& span) {
    const QString zeitraum =
        !span           ? QStringLiteral("alle")
        : span->single() ? month_in_name(span->first())
                         : QString::number(span->jahr());
    return file_name(QStringLiteral("Einsaetze_") + zeitraum + u'_', user, QStringLiteral(".csv"));
}

ExportResult erstelle_und_oeffne_pdf(const ExportSeams& seams, core::Monat monat) {
    const Profile profile = read_profile(seams.store);
    const QString base_dir = make_year_dir(seams.folder, monat.jahr);
    const QString filename =
        base_dir + QLatin1Char('/') + statement_file_name(profile.user, monat);

    const std::vector<core::Monat> months = {monat};
    Naming naming;
    std::vector<core::MonatsEintrag> entries;
    bool any = false;
    read_store([&] {
        seams.store.stream_months(months, [&](std::size_t, const store::EntryView& entry) {
            any = true;
            if (!naming.left_out_of_statement(entry))
                entries.push_back(statement_entry(entry));
        });
    });
    if (!any)
        return {false, keine_daten};
    naming.name_outside(seams.store, months);
    if (entries.empty())
        return naming.result(false, keine_druckbaren);

    write_statement(filename, profile.user, profile.verein, monat, entries, seams.logo,
                    naming.left_out_entries());
    open_in_viewer(seams.viewer, filename);
    return naming.result(true, filename);
}

ExportResult erstelle_jahresnachweis(const ExportSeams& seams, int jahr) {
    const Profile profile = read_profile(seams.store);
    const QString base_dir = make_year_dir(seams.folder, jahr);
    const QString filename =
        base_dir + QLatin1Char('/') + year_statement_file_name(profile.user, jahr);

    const std::vector<core::Monat> months = months_of(core::MonthSpan::year(jahr));
    Naming naming;
    std::vector<MonatsEintraege> printed;
    bool any = false;
    read_store([&] {
        seams.store.stream_months(months, [&](std::size_t index, const store::EntryView& entry) {
            any = true;
            if (naming.left_out_of_statement(entry))
                return;
            const int monat = months[index].monat;
            if (printed.empty() || printed.back().monat != monat)
                printed.push_back({monat, {}});
            printed.back().entries.push_back(statement_entry(entry));
        });
    });
    if (!any)
        return {false, keine_daten};
    naming.name_outside(seams.store, months);
    if (printed.empty())
        return naming.result(false, keine_druckbaren);

    write_year_statement(filename, profile.user, profile.verein, jahr, printed, seams.logo,
                         naming.left_out_entries());
    open_in_viewer(seams.viewer, filename);
    return naming.result(true, filename);
}

namespace {

// Streams the entries of `span` (every entry without one) into a CSV file at
// `filename`, naming the odd ones; the file is replaced only when every row
// is written.
ExportResult write_csv(const ExportSeams& seams, const QString& filename,
                       const std::optional<core::MonthSpan>& span) {
    QSaveFile file(filename);
    // Unbuffered: the writer's own buffer goes to the file as it is.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(write_failure(filename, 0, file.errorString()));
    CsvWriter writer(file, filename);
    Naming naming;
    read_store([&] {
        seams.store.stream_entries(span, [&](const store::EntryView& entry) {
            writer.add(entry);
            naming.written_as_stored(entry);
        });
    });
    if (writer.rows() == 0)
        return {false, keine_daten}; // the file is dropped with its temporary
    writer.finish();
    if (!file.commit())
        fail(write_failure(filename, 0, file.errorString()));
    if (span)
        naming.name_outside(seams.store, months_of(*span));
    return naming.result(true, filename);
}

} // namespace

ExportResult exportiere_csv(const ExportSeams& seams, const std::optional<core::MonthSpan>& span) {
    const Profile profile = read_profile(seams.store);
    const QString dir = span ? make_year_dir(seams.folder, span->jahr()) : make_dir(seams.folder);
    return write_csv(seams, dir + QLatin1Char('/') + csv_file_name(profile.user, span), span);
}

} // namespace statement
