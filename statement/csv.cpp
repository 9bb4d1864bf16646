#include "statement/csv.h"

#include "core/zahlen.h"
#include "statement/statement.h"

#include <QByteArrayView>
#include <array>
#include <charconv>
#include <cmath>

namespace statement {
namespace {

using Kind = store::EinsatzListe::Kind;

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

// A byte that stands for itself inside quotes: printable ASCII but '"'.
bool plain(unsigned char c) {
    return c >= 0x20 && c < 0x7f && c != '"';
}

// The text as the list shows it (QString::fromUtf8: each byte that is no
// UTF-8 becomes U+FFFD), back in UTF-8.
std::string as_shown(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toStdString();
}

// Appends `text`, which is valid UTF-8 from `from` on, inside quotes.
void append_valid(std::string& out, std::string_view text, std::size_t from) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + from;
    const auto* end = reinterpret_cast<const unsigned char*>(text.data()) + text.size();
    while (p < end) {
        const unsigned char* run = p;
        while (p < end && plain(*p))
            ++p;
        out.append(reinterpret_cast<const char*>(run), std::size_t(p - run));
        if (p == end)
            break;
        const unsigned char c = *p;
        if (c == '"') {
            out += "\"\"";
            ++p;
        } else if (c == '\t' || c == '\n' || c == '\r') {
            out += char(c);
            ++p;
        } else if (c < 0x80) { // NUL, the other C0 controls, DEL
            out += '_';
            ++p;
        } else {
            const std::size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
            if (c == 0xc2 && p[1] < 0xa0) // U+0080..U+009F, the C1 controls
                out += '_';
            else
                out.append(reinterpret_cast<const char*>(p), length);
            p += length;
        }
    }
}

// Appends the inside of a text cell: '"' doubled, controls as "_", bytes
// that are no UTF-8 as the list shows them.
void append_inner(std::string& out, std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    while (i < text.size() && bytes[i] < 0x80)
        ++i;
    if (i < text.size() && !QByteArrayView(text.data() + i, qsizetype(text.size() - i)).isValidUtf8())
        return append_valid(out, as_shown(text), 0);
    append_valid(out, text, 0);
}

void append_text_cell(std::string& out, std::string_view text) {
    out += '"';
    if (starts_formula(text))
        out += '\'';
    append_inner(out, text);
    out += '"';
}

void append_number_text(std::string& out, const store::ValueView& value) {
    if (value.kind == Kind::integer) {
        std::array<char, 24> digits{};
        const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value.integer);
        append_text_cell(out, std::string_view(digits.data(), std::size_t(result.ptr - digits.data())));
    } else {
        append_text_cell(out, core::shortest_text(value.real));
    }
}

// A date or an activity: its text as the list shows it.
void append_value_cell(std::string& out, const store::ValueView& value) {
    switch (value.kind) {
    case Kind::null:
        out += "\"\"";
        return;
    case Kind::integer:
    case Kind::real:
        append_number_text(out, value);
        return;
    case Kind::text:
    case Kind::blob:
        append_text_cell(out, value.bytes);
        return;
    }
}

void append_hours(std::string& out, double stunden) {
    std::array<char, 400> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), stunden,
                                      std::chars_format::fixed, 2);
    std::string_view text(digits.data(), std::size_t(result.ptr - digits.data()));
    if (text == "-0.00")
        text.remove_prefix(1);
    out += '"';
    const std::size_t point = text.size() - 3; // two decimals behind it
    out.append(text.substr(0, point)).append(1, ',').append(text.substr(point + 1));
    out += '"';
}

void append_hours_cell(std::string& out, const store::ValueView& stunden) {
    if (store::is_plain_hours(stunden))
        append_hours(out, stunden.kind == Kind::integer ? double(stunden.integer) : stunden.real);
    else if (stunden.kind == Kind::real) // infinite
        append_text_cell(out, core::shortest_text(stunden.real));
    else
        append_value_cell(out, stunden);
}

} // namespace

std::string csv_text_cell(std::string_view text) {
    std::string cell;
    append_text_cell(cell, text);
    return cell;
}

std::string csv_hours_cell(const store::ValueView& stunden) {
    std::string cell;
    append_hours_cell(cell, stunden);
    return cell;
}

CsvWriter::CsvWriter(QIODevice& device, QString filename)
    : device_(device), filename_(std::move(filename)) {
    buffer_.reserve(buffer_bytes + 4096);
    buffer_ = "\xEF\xBB\xBF\"Datum\";\"Tätigkeit\";\"Stunden\"\r\n";
}

void CsvWriter::add(const store::EntryView& entry) {
    append_value_cell(buffer_, entry.datum);
    buffer_ += ';';
    append_value_cell(buffer_, entry.taetigkeit);
    buffer_ += ';';
    append_hours_cell(buffer_, entry.stunden);
    buffer_ += crlf;
    ++rows_;
    if (buffer_.size() >= buffer_bytes)
        flush();
}

void CsvWriter::finish() {
    flush();
}

void CsvWriter::flush() {
    write_all(device_, QByteArray::fromRawData(buffer_.data(), qsizetype(buffer_.size())),
              filename_);
    buffer_.clear();
}

} // namespace statement
