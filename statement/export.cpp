#include "export.h"

#include "statement.h"
#include "store.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <iostream>

namespace statement {

QString statement_dir(const QString& home, int jahr) {
    return home + QStringLiteral("/Einsatzbelege/") + QString::number(jahr);
}

QString statement_file_name(const QString& user, int monat, int jahr) {
    QString name = user;
    for (QChar& c : name)
        if (c == QLatin1Char(' ') || c == QLatin1Char('/') || c == QChar(0))
            c = QLatin1Char('_');
    return QStringLiteral("Abrechnung_%1_%2_").arg(jahr).arg(monat, 2, 10, QLatin1Char('0')) +
           name + QStringLiteral(".pdf");
}

ExportErgebnis erstelle_und_oeffne_pdf(int monat, int jahr) {
    const QString user = QString::fromStdString(store::get_setting("name", "Unbekannt"));
    const QString verein = QString::fromStdString(store::get_setting("verein", "Sportverein"));

    const QString base_dir = statement_dir(QDir::homePath(), jahr);
    if (!QDir().mkpath(base_dir))
        throw StatementError("Der Ordner \"" + base_dir.toStdString() +
                             "\" kann nicht angelegt werden");
    const QString filename = base_dir + QLatin1Char('/') + statement_file_name(user, monat, jahr);

    const store::MonatsFilter filter = store::monats_filter(monat, jahr);
    const std::vector<store::MonatsEintrag> entries =
        store::month_entries(filter.monat, filter.jahr);
    if (entries.empty())
        return {false, QStringLiteral("Keine Daten gefunden.")};

    write_statement(filename, user, verein, monat, jahr, entries);

    const QString absolute = QFileInfo(filename).absoluteFilePath();
    if (!QProcess::startDetached(QStringLiteral("okular"), {absolute}))
        std::cerr << "einsatzbuch: okular konnte nicht gestartet werden; die Abrechnung liegt in "
                  << absolute.toStdString() << '\n';
    return {true, filename};
}

} // namespace statement
