// The properties of write_statement for arbitrary texts, shared by the
// libFuzzer target and the test that replays its corpus. The input is split
// at the byte 0x1E into the name, the club and then, three fields each, the
// entries' date, activity and hours (read as typed into the form; 1.0 when
// unreadable). check_statement() returns a description of the first broken
// property, or nothing when the statement behaves.
#pragma once

#include "core/zahlen.h"
#include "statement/statement.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

struct StatementInput {
    QString user;
    QString verein;
    std::vector<core::MonatsEintrag> entries;
};

inline StatementInput split_statement_input(std::string_view data) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= data.size(); ++i) {
        if (i == data.size() || data[i] == '\x1e') {
            fields.emplace_back(data.substr(start, i - start));
            start = i + 1;
        }
    }
    StatementInput input;
    input.user = QString::fromUtf8(fields[0]);
    if (fields.size() > 1)
        input.verein = QString::fromUtf8(fields[1]);
    for (std::size_t i = 2; i < fields.size() && input.entries.size() < 400; i += 3) {
        core::MonatsEintrag entry;
        entry.datum = fields[i];
        entry.taetigkeit = i + 1 < fields.size() ? fields[i + 1] : std::string();
        entry.stunden =
            i + 2 < fields.size() ? core::parse_hours(fields[i + 2]).value_or(1.0) : 1.0;
        input.entries.push_back(std::move(entry));
    }
    if (input.entries.empty())
        input.entries.push_back({std::string("2025-03-05"), "", 1.0});
    return input;
}

// Writes the statement to `file` (which must not exist yet) and checks that a
// complete PDF results exactly when every date is a real day.
inline std::optional<std::string> check_statement(std::string_view data, const QString& file) {
    const StatementInput input = split_statement_input(data);
    bool dates_valid = true;
    for (const core::MonatsEintrag& entry : input.entries) {
        try {
            statement::de_datum_eintrag(entry.datum);
        } catch (const statement::StatementError&) {
            dates_valid = false;
        }
    }
    bool failed = false;
    try {
        statement::write_statement(file, input.user, input.verein, 3, 2025, input.entries,
                                   QString());
    } catch (const statement::StatementError&) {
        failed = true;
    }
    QFile written(file);
    const bool exists = written.exists();
    QByteArray pdf;
    if (exists && written.open(QIODevice::ReadOnly))
        pdf = written.readAll();
    written.close();
    QFile::remove(file);
    if (failed && exists)
        return "a failed statement left a file";
    if (failed && dates_valid)
        return "a statement with valid dates failed";
    if (!failed && !dates_valid)
        return "a statement with an invalid date was written";
    if (!failed && (!pdf.startsWith("%PDF-1.4") || !pdf.trimmed().endsWith("%%EOF")))
        return "the written file is no complete PDF";
    return std::nullopt;
}

} // namespace fuzz
