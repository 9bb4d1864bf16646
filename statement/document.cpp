// The statements' texts and page blocks: dates, hours and totals as they are
// printed, and the tables that carry them.
#include "statement/document.h"

#include "core/datum.h"
#include "core/exact_sum.h"
#include "core/zahlen.h"
#include "statement/line_text.h"

#include <QStringList>
#include <cmath>

namespace statement {
namespace {

using layout::Cell;
using layout::FontRole;
using layout::HAlign;
using layout::Row;

const QColor club_grey(0x80, 0x80, 0x80);
const QColor whitesmoke(0xF5, 0xF5, 0xF5);

// The date as it can stand in a one-line message: control bytes as \xNN.
std::string printable(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            shown.append("\\x").append(1, hex[byte >> 4]).append(1, hex[byte & 0xf]);
        else
            shown.append(1, c);
    }
    return shown;
}

[[noreturn]] void bad_date(std::string_view datum) {
    throw StatementError("Das Datum „" + printable(datum) +
                         "“ kann nicht gedruckt werden: erwartet wird ein Tag in der Form "
                         "JJJJ-MM-TT.");
}

QString two_decimals(double value) {
    return QString::fromStdString(core::two_decimals(value));
}

// The exact sum, written with two decimals. Every entry's hours are finite,
// but their sum can still leave the range of a double: a statement cannot
// show such a total.
QString total_of(const core::ExactSum& sum) {
    if (!sum.finite())
        throw StatementError("Die Gesamtsumme der Stunden ist zu groß, um gedruckt zu werden.");
    return QString::fromStdString(sum.text());
}

// The printed rows; the entries' hours are added to each of `sums`. Throws
// for a date that is no plain day and for hours that are no number.
std::vector<StatementRow> rows_of(const std::vector<core::MonatsEintrag>& entries,
                                  std::initializer_list<core::ExactSum*> sums) {
    std::vector<StatementRow> rows;
    rows.reserve(entries.size());
    for (const core::MonatsEintrag& entry : entries) {
        const std::string datum = de_datum_eintrag(entry.datum);
        if (!std::isfinite(entry.stunden))
            throw StatementError("Der Eintrag vom " + core::datum_text(entry.datum) +
                                 " hat keine gültige Stundenzahl.");
        rows.push_back({QString::fromStdString(datum), printed_taetigkeit(entry.taetigkeit),
                        two_decimals(entry.stunden)});
        for (core::ExactSum* sum : sums)
            sum->add(entry.stunden);
    }
    return rows;
}

void check_month(int monat) {
    if (monat < 1 || monat > 12)
        throw StatementError("Den Monat " + std::to_string(monat) + " gibt es nicht.");
}

Cell text_cell(const QString& text, FontRole role, HAlign align) {
    Cell cell;
    cell.paragraphs.push_back({role, text, Qt::black});
    cell.align = align;
    return cell;
}

Row entry_row(const QString& a, const QString& b, const QString& c, FontRole role) {
    return Row{{text_cell(a, role, HAlign::Center), text_cell(b, role, HAlign::Left),
                text_cell(c, role, HAlign::Center)},
               std::nullopt};
}

// The header table: the logo (or the empty text) and the title.
layout::Table header_table(const QString& user, const QString& verein, bool with_logo) {
    layout::Table header;
    header.columns = {70.0, 450.0};
    Cell logo;
    if (with_logo)
        logo.image = QSizeF(logo_size, logo_size);
    else
        logo.paragraphs.push_back({FontRole::Cell, QString(), Qt::black});
    Cell title;
    title.paragraphs.push_back({FontRole::Title, QStringLiteral("Zeitaufwand ") + user, Qt::black});
    title.paragraphs.push_back({FontRole::Club, verein, club_grey});
    header.rows.push_back(Row{{logo, title}, std::nullopt});
    return header;
}

layout::Table heading_table(const QString& heading) {
    layout::Table table;
    table.columns = {520.0};
    table.rows.push_back(Row{{text_cell(heading, FontRole::Heading, HAlign::Left)}, std::nullopt});
    return table;
}

// A gridded table of three columns with its header row on whitesmoke.
layout::Table grid_table(std::vector<double> columns, const Row& header, std::size_t rows) {
    layout::Table table;
    table.columns = std::move(columns);
    table.grid = true;
    table.pad_x = 4.0;
    table.pad_y = 3.0;
    table.header = header;
    table.header->background = whitesmoke;
    table.rows.reserve(rows);
    return table;
}

// The entry table: header row, one row per entry and the bold total row.
layout::Table entry_table(const std::vector<StatementRow>& rows, const QString& total_label,
                          const QString& gesamtzeit) {
    layout::Table table = grid_table({90.0, 360.0, 70.0},
                                     entry_row(QStringLiteral("Datum"), QStringLiteral("Tätigkeit"),
                                               QStringLiteral("Zeit (Std)"), FontRole::Cell),
                                     rows.size() + 1);
    for (const StatementRow& row : rows)
        table.rows.push_back(entry_row(row.datum, row.taetigkeit, row.stunden, FontRole::Cell));
    table.rows.push_back(entry_row(QString(), total_label, gesamtzeit, FontRole::CellBold));
    return table;
}

// The note under a table that names the entries left out, one line each,
// when there are any.
void add_left_out_note(std::vector<layout::Block>& blocks, const std::vector<QString>& lines) {
    if (lines.empty())
        return;
    layout::Table note;
    note.columns = {520.0};
    note.pad_y = 1.0;
    note.rows.push_back(
        Row{{text_cell(QString::fromUtf8(left_out_heading), FontRole::CellBold, HAlign::Left)},
            std::nullopt});
    for (const QString& line : lines)
        note.rows.push_back(Row{{text_cell(line, FontRole::Cell, HAlign::Left)}, std::nullopt});
    blocks.emplace_back(layout::Space{15.0});
    blocks.emplace_back(std::move(note));
}

Row summary_row(const QString& monat, const QString& eintraege, const QString& stunden,
                FontRole role) {
    return Row{{text_cell(monat, role, HAlign::Left), text_cell(eintraege, role, HAlign::Center),
                text_cell(stunden, role, HAlign::Center)},
               std::nullopt};
}

} // namespace

QString monats_name(int monat) {
    check_month(monat);
    const std::string_view name = core::monate_de[static_cast<std::size_t>(monat)];
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

std::string de_datum(std::string_view datum) {
    if (!core::plain_day(datum))
        bad_date(datum);
    std::string result;
    result.reserve(10);
    result.append(datum.substr(8, 2)).append(".").append(datum.substr(5, 2)).append(".");
    result.append(datum.substr(0, 4));
    return result;
}

std::string de_datum_eintrag(const core::Datum& datum) {
    if (const auto* text = std::get_if<std::string>(&datum))
        return de_datum(*text);
    bad_date(core::datum_text(datum)); // a stored number is never a day
}

QString printed_taetigkeit(std::string_view taetigkeit) {
    // A UTF-8 sequence of up to 3 bytes is at least one UTF-16 unit, so this
    // prefix holds more than max_printed_taetigkeit units whenever it is cut.
    constexpr std::size_t prefix_bytes = 3 * (std::size_t(max_printed_taetigkeit) + 1);
    if (taetigkeit.size() <= std::size_t(max_printed_taetigkeit))
        return QString::fromUtf8(taetigkeit.data(), qsizetype(taetigkeit.size()));
    const std::string_view prefix = taetigkeit.substr(0, prefix_bytes);
    const QString text = QString::fromUtf8(prefix.data(), qsizetype(prefix.size()));
    if (prefix.size() == taetigkeit.size() && text.size() <= max_printed_taetigkeit)
        return text;
    // Room for the ellipsis.
    return grapheme_prefix(text, max_printed_taetigkeit - 1) + QChar(0x2026);
}

namespace {

bool plain_hours(const core::Value& stunden) {
    if (std::holds_alternative<std::int64_t>(stunden))
        return true;
    const auto* real = std::get_if<double>(&stunden);
    return real && std::isfinite(*real);
}

} // namespace

QString left_out_line(const core::StoredEntry& entry) {
    const auto* datum = std::get_if<std::string>(&entry.datum);
    const bool bad_date = !datum || !core::plain_day(*datum);
    const bool bad_hours = !plain_hours(entry.stunden);

    std::string datum_number, taetigkeit_number, stunden_number; // the decimal texts of numbers
    const QString date = std::holds_alternative<std::monostate>(entry.datum)
                             ? QStringLiteral("ohne Datum")
                             : QStringLiteral("„%1“").arg(
                                   single_line(core::value_text(entry.datum, datum_number), 40));
    const std::string_view taetigkeit = core::value_text(entry.taetigkeit, taetigkeit_number);
    const QString task =
        taetigkeit.empty() ? QStringLiteral("ohne Tätigkeit") : single_line(taetigkeit, 60);
    QString hours;
    if (std::holds_alternative<std::monostate>(entry.stunden))
        hours = QStringLiteral("ohne Stunden");
    else if (!bad_hours)
        hours = two_decimals(std::holds_alternative<std::int64_t>(entry.stunden)
                                 ? double(std::get<std::int64_t>(entry.stunden))
                                 : std::get<double>(entry.stunden)) +
                QStringLiteral(" Std.");
    else
        hours = QStringLiteral("„%1“ Std.")
                    .arg(single_line(core::value_text(entry.stunden, stunden_number), 20));

    QStringList why;
    if (bad_date)
        why << QStringLiteral("kein gültiges Datum");
    if (bad_hours)
        why << QStringLiteral("keine gültige Stundenzahl");
    return QStringLiteral("%1 · %2 · %3: %4").arg(date, task, hours, why.join(QStringLiteral(", ")));
}

StatementContent compose_statement(const QString& user, const QString& verein, core::Monat monat,
                                   const std::vector<core::MonatsEintrag>& entries,
                                   const std::vector<core::StoredEntry>& left_out) {
    StatementContent content;
    content.user = user;
    content.verein = verein;
    content.heading = QStringLiteral("Abrechnung für ") + monats_name(monat.monat) +
                      QLatin1Char(' ') + QString::number(monat.jahr);
    core::ExactSum gesamtzeit;
    content.rows = rows_of(entries, {&gesamtzeit});
    content.gesamtzeit = total_of(gesamtzeit);
    for (const core::StoredEntry& entry : left_out)
        content.left_out.push_back(left_out_line(entry));
    return content;
}

YearStatementContent compose_year_statement(const QString& user, const QString& verein, int jahr,
                                            const std::vector<MonatsEintraege>& months,
                                            const std::vector<core::StoredEntry>& left_out) {
    YearStatementContent content;
    content.user = user;
    content.verein = verein;
    content.heading = QStringLiteral("Stundennachweis ") + QString::number(jahr);
    core::ExactSum year_sum;
    qsizetype eintraege = 0;
    int previous = 0;
    for (const MonatsEintraege& month : months) {
        const QString name = monats_name(month.monat);
        if (month.monat <= previous)
            throw StatementError("Die Monate des Jahresnachweises sind nicht geordnet.");
        previous = month.monat;
        if (month.entries.empty())
            continue;
        MonthSection section;
        section.heading = name + QLatin1Char(' ') + QString::number(jahr);
        core::ExactSum month_sum;
        section.rows = rows_of(month.entries, {&month_sum, &year_sum});
        section.total_label = QStringLiteral("Summe ") + name;
        section.gesamtzeit = total_of(month_sum);
        content.months.push_back({name, QString::number(month.entries.size()), section.gesamtzeit});
        content.sections.push_back(std::move(section));
        eintraege += qsizetype(month.entries.size());
    }
    content.eintraege = QString::number(eintraege);
    content.gesamtzeit = total_of(year_sum);
    for (const core::StoredEntry& entry : left_out)
        content.left_out.push_back(left_out_line(entry));
    return content;
}

std::vector<layout::Block> statement_blocks(const StatementContent& content, bool with_logo) {
    std::vector<layout::Block> blocks;
    blocks.emplace_back(header_table(content.user, content.verein, with_logo));
    blocks.emplace_back(layout::Space{20.0});
    blocks.emplace_back(heading_table(content.heading));
    blocks.emplace_back(layout::Space{15.0});
    blocks.emplace_back(
        entry_table(content.rows, QStringLiteral("GESAMTSUMME"), content.gesamtzeit));
    add_left_out_note(blocks, content.left_out);
    return blocks;
}

std::vector<layout::Block> year_statement_blocks(const YearStatementContent& content,
                                                 bool with_logo) {
    std::vector<layout::Block> blocks;
    blocks.emplace_back(header_table(content.user, content.verein, with_logo));
    blocks.emplace_back(layout::Space{20.0});
    blocks.emplace_back(heading_table(content.heading));
    blocks.emplace_back(layout::Space{15.0});

    layout::Table overview =
        grid_table({290.0, 160.0, 70.0},
                   summary_row(QStringLiteral("Monat"), QStringLiteral("Einträge"),
                               QStringLiteral("Zeit (Std)"), FontRole::Cell),
                   content.months.size() + 1);
    for (const MonthSummary& month : content.months)
        overview.rows.push_back(
            summary_row(month.monats_name, month.eintraege, month.stunden, FontRole::Cell));
    overview.rows.push_back(summary_row(QStringLiteral("GESAMTSUMME"), content.eintraege,
                                        content.gesamtzeit, FontRole::CellBold));
    blocks.emplace_back(std::move(overview));
    add_left_out_note(blocks, content.left_out);

    for (const MonthSection& section : content.sections) {
        blocks.emplace_back(layout::Space{20.0});
        layout::Table heading = heading_table(section.heading);
        heading.keep_with_next = true;
        blocks.emplace_back(std::move(heading));
        blocks.emplace_back(layout::Space{15.0});
        blocks.emplace_back(entry_table(section.rows, section.total_label, section.gesamtzeit));
    }
    return blocks;
}

} // namespace statement
