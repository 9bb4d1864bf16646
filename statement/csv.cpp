#include "statement/csv.h"

#include "core/zahlen.h"

#include <algorithm>
#include <cmath>

namespace statement {
namespace {

constexpr std::string_view crlf = "\r\n";

bool starts_formula(std::string_view text) {
    if (text.empty())
        return false;
    switch (text.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

void append_text_cell(std::string& out, std::string_view text) {
    const bool quoted = text.find_first_of(";\"\r\n") != std::string_view::npos;
    if (quoted)
        out += '"';
    if (starts_formula(text))
        out += '\'';
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    if (quoted)
        out += '"';
}

void append_hours_cell(std::string& out, double stunden) {
    if (!std::isfinite(stunden))
        return;
    const std::size_t start = out.size();
    out += core::two_decimals(stunden);
    std::replace(out.begin() + std::ptrdiff_t(start), out.end(), '.', ',');
}

} // namespace

std::string csv_text_cell(std::string_view text) {
    std::string cell;
    append_text_cell(cell, text);
    return cell;
}

std::string csv_hours_cell(double stunden) {
    std::string cell;
    append_hours_cell(cell, stunden);
    return cell;
}

std::string csv_bytes(const store::EinsatzListe& rows) {
    std::string out = "\xEF\xBB\xBF"
                      "Datum;Tätigkeit;Stunden\r\n";
    for (std::size_t i = rows.size(); i-- > 0;) {
        append_text_cell(out, rows.datum_text(i));
        out += ';';
        append_text_cell(out, rows.taetigkeit(i));
        out += ';';
        append_hours_cell(out, rows.stunden(i));
        out += crlf;
    }
    return out;
}

} // namespace statement
