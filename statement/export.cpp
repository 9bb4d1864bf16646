#include "statement/export.h"

#include "statement/statement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <iostream>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace statement {
namespace {

// The home folder of this process's user in the password database, or empty.
QString password_database_home() {
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? std::size_t(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    while ((error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (error != 0 || found == nullptr || found->pw_dir == nullptr)
        return {};
    return QFile::decodeName(found->pw_dir);
}

} // namespace

bool OkularLauncher::open(const QString& absolute_path) {
    return QProcess::startDetached(QStringLiteral("okular"), {absolute_path});
}

QString home_folder(const QString& home_variable, const std::function<QString()>& password_home) {
    if (!home_variable.isEmpty())
        return home_variable;
    return password_home();
}

QString user_home() {
    return home_folder(qEnvironmentVariable("HOME"), password_database_home);
}

QString statement_dir(const QString& home, int jahr) {
    return home + QStringLiteral("/Einsatzbelege/") + QString::number(jahr);
}

QString statement_file_name(const QString& user, int monat, int jahr) {
    const QString prefix =
        QStringLiteral("Abrechnung_%1_%2_").arg(jahr).arg(monat, 2, 10, QLatin1Char('0'));
    const QString extension = QStringLiteral(".pdf");
    qsizetype budget = max_file_name_bytes - prefix.toUtf8().size() - extension.toUtf8().size();
    QString name;
    for (qsizetype i = 0; i < user.size();) {
        // One character: a surrogate pair is never split.
        const bool pair =
            user[i].isHighSurrogate() && i + 1 < user.size() && user[i + 1].isLowSurrogate();
        QString character = user.mid(i, pair ? 2 : 1);
        i += character.size();
        if (character == QLatin1String(" ") || character == QLatin1String("/") ||
            character == QString(QChar(0)))
            character = QStringLiteral("_");
        budget -= character.toUtf8().size();
        if (budget < 0)
            break;
        name += character;
    }
    return prefix + name + extension;
}

ExportErgebnis erstelle_und_oeffne_pdf(const ExportSeams& seams, int monat, int jahr) {
    const QString user = QString::fromStdString(seams.store.get_setting("name", "Unbekannt"));
    const QString verein = QString::fromStdString(seams.store.get_setting("verein", "Sportverein"));

    // Without a home folder the statements would land in /Einsatzbelege.
    if (seams.home.isEmpty())
        throw StatementError("Der Ordner für die Abrechnungen kann nicht angelegt werden: "
                             "kein Benutzerordner bekannt");
    const QString base_dir = statement_dir(seams.home, jahr);
    if (!QDir().mkpath(base_dir))
        throw StatementError("Der Ordner \"" + base_dir.toStdString() +
                             "\" kann nicht angelegt werden");
    const QString filename = base_dir + QLatin1Char('/') + statement_file_name(user, monat, jahr);

    const std::vector<store::MonatsEintrag> entries =
        seams.store.month_entries(store::Monat{jahr, monat});
    if (entries.empty())
        return {false, QStringLiteral("Keine Daten gefunden.")};

    write_statement(filename, user, verein, monat, jahr, entries);

    const QString absolute = QFileInfo(filename).absoluteFilePath();
    if (!seams.viewer.open(absolute))
        std::cerr << "einsatzbuch: okular konnte nicht gestartet werden; die Abrechnung liegt in "
                  << absolute.toStdString() << '\n';
    return {true, filename};
}

ExportErgebnis erstelle_und_oeffne_pdf(int monat, int jahr) {
    const store::Store store;
    OkularLauncher okular;
    return erstelle_und_oeffne_pdf({store, user_home(), okular}, monat, jahr);
}

} // namespace statement
