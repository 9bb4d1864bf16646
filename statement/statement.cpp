#include "statement/statement.h"

#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QStorageInfo>

namespace statement {
namespace {

// The logo is optional: a missing or unreadable file leaves its cell empty.
QImage read_logo(const QString& logo) {
    if (logo.isEmpty() || !QFileInfo(logo).isFile())
        return {};
    return flatten_logo(QImage(logo));
}

[[noreturn]] void fail(const QString& message) {
    throw StatementError(message.toStdString());
}

} // namespace

QString write_failure(const QString& filename, qint64 needed, const QString& error) {
    const QString folder = QFileInfo(filename).absolutePath();
    const QString start =
        QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden: ").arg(filename);
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.isReady() && storage.bytesAvailable() < needed)
        return start + QStringLiteral("Auf dem Datenträger ist nicht genug Platz frei (%1 KB "
                                      "nötig, %2 KB frei).")
                           .arg((needed + 1023) / 1024)
                           .arg(storage.bytesAvailable() / 1024);
    const QFileInfo info(folder);
    if (info.isDir() && !info.isWritable())
        return start + QStringLiteral("Keine Schreibrechte im Ordner „%1“.").arg(folder);
    return start + (error.isEmpty() ? QStringLiteral("unbekannter Fehler.") : error + u'.');
}

void write_all(QIODevice& device, const QByteArray& bytes, const QString& filename) {
    const qint64 written = device.write(bytes);
    if (written == bytes.size())
        return;
    // A device that takes less without failing sets no error of its own.
    fail(write_failure(filename, bytes.size(),
                       written < 0 ? device.errorString()
                                   : QStringLiteral("Nur %1 von %2 Bytes wurden geschrieben")
                                         .arg(written)
                                         .arg(bytes.size())));
}

void save_file(const QString& filename, const QByteArray& bytes) {
    QSaveFile file(filename);
    if (!file.open(QIODevice::WriteOnly))
        fail(write_failure(filename, bytes.size(), file.errorString()));
    write_all(file, bytes, filename);
    if (!file.commit())
        fail(write_failure(filename, bytes.size(), file.errorString()));
}

void write_statement(const QString& filename, const QString& user, const QString& verein,
                     core::Monat monat, const std::vector<core::MonatsEintrag>& entries,
                     const QString& logo, const std::vector<core::StoredEntry>& left_out) {
    const StatementContent content =
        compose_statement(user, verein, monat, entries, left_out);
    const QImage image = read_logo(logo);
    save_file(filename,
              pdf_bytes({content.heading, content.user, statement_blocks(content, !image.isNull())},
                        image));
}

void write_year_statement(const QString& filename, const QString& user, const QString& verein,
                          int jahr, const std::vector<MonatsEintraege>& months,
                          const QString& logo, const std::vector<core::StoredEntry>& left_out) {
    const YearStatementContent content =
        compose_year_statement(user, verein, jahr, months, left_out);
    const QImage image = read_logo(logo);
    save_file(filename, pdf_bytes({content.heading, content.user,
                                   year_statement_blocks(content, !image.isNull())},
                                  image));
}

} // namespace statement
