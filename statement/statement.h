// The statements as files: the monthly statement (an A4 PDF with the club
// logo, the volunteer's name and club, a heading naming the month and a table
// of the month's entries with their total) and the year's statement, each
// written whole or not at all.
#pragma once

#include "statement/document.h"
#include "store/store.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <vector>

namespace statement {

// Makes the statement of `monat` (its month 1..12) and writes it to
// `filename`, replacing a file there only once the document is complete. The
// logo is drawn when a file exists at `logo` at this call. Entries of the
// month that it cannot print, given as `left_out`, are named in a note under
// the total. Throws StatementError on a bad date, hours that are no number, a
// total that is no finite number, an invalid month or a file that cannot be
// written; then no new file exists and an earlier file at `filename` is
// unchanged. Needs a QGuiApplication.
void write_statement(const QString& filename, const QString& user, const QString& verein,
                     core::Monat monat, const std::vector<core::MonatsEintrag>& entries,
                     const QString& logo, const std::vector<core::StoredEntry>& left_out = {});

// The same for the year's statement of `jahr` from its months with entries,
// in calendar order; the note stands under the months' overview.
void write_year_statement(const QString& filename, const QString& user, const QString& verein,
                          int jahr, const std::vector<MonatsEintraege>& months,
                          const QString& logo, const std::vector<core::StoredEntry>& left_out = {});

// Writes `bytes` to `filename` through QSaveFile: the file is replaced only
// once every byte is on disk. Throws StatementError with the reason (a full
// disk, a folder without write permission, Qt's own message otherwise).
void save_file(const QString& filename, const QByteArray& bytes);

// Writes all of `bytes` to `device`, which stands for `filename`; throws
// StatementError with the reason when the device takes less.
void write_all(QIODevice& device, const QByteArray& bytes, const QString& filename);

// Why `filename` could not be written, as one German sentence: a disk with
// less than `needed` bytes free, a folder without write permission, or else
// `error` (Qt's own message).
QString write_failure(const QString& filename, qint64 needed, const QString& error);

} // namespace statement
