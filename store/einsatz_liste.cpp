#include "store/datum_key.h"
#include "store/store.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace store {
namespace {

using Kind = EinsatzListe::Kind;

// An integer against a real as SQLite compares them: by their exact values.
int compare_integer_real(std::int64_t integer, double real) {
    if (real < -9223372036854775808.0)
        return 1;
    if (real >= 9223372036854775808.0)
        return -1;
    // Below 2^53 both truncate exactly; above it the real is whole.
    const auto whole = static_cast<std::int64_t>(real);
    if (integer != whole)
        return integer < whole ? -1 : 1;
    const auto as_real = static_cast<double>(integer);
    return as_real < real ? -1 : as_real > real ? 1 : 0;
}

int compare_bytes(std::string_view a, std::string_view b) {
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool is_number(Kind kind) {
    return kind == Kind::integer || kind == Kind::real;
}

// The buffers of texts grow from the first size by doubling up to the
// largest; a row's texts longer than that get a buffer of their own.
constexpr std::size_t first_buffer = 4096;
constexpr std::size_t largest_buffer = std::size_t{1} << 20;
// The place of a row's texts: the buffer's index above the offset's bits;
// texts at a larger offset begin a buffer.
constexpr int offset_bits = 27;
constexpr std::size_t offset_limit = std::size_t{1} << offset_bits;

} // namespace

const char* EinsatzListe::texts(const std::vector<Buffer>& buffers, const Row& row) {
    if (std::size_t{row.datum_size} + row.taetigkeit_size == 0)
        return nullptr; // without a buffer
    const std::uint64_t place = row.place();
    return buffers[static_cast<std::size_t>(place >> offset_bits)].bytes.get() +
           static_cast<std::size_t>(place & (offset_limit - 1));
}

std::string_view EinsatzListe::datum_text(std::size_t row) const {
    const Row& r = rows_[row];
    return {texts(buffers_, r), r.datum_size};
}

std::string_view EinsatzListe::taetigkeit(std::size_t row) const {
    const Row& r = rows_[row];
    const char* texts = EinsatzListe::texts(buffers_, r);
    return {texts ? texts + r.datum_size : nullptr, r.taetigkeit_size};
}

core::Arbeitseinsatz EinsatzListe::at(std::size_t row) const {
    const Row& r = rows_.at(row);
    core::Arbeitseinsatz entry{r.id, {}, std::string(taetigkeit(row)), r.stunden, r.hours_kind()};
    switch (r.kind()) {
    case Kind::integer:
        entry.datum = r.number.integer;
        break;
    case Kind::real:
        entry.datum = r.number.real;
        break;
    default:
        entry.datum = std::string(datum_text(row));
        break;
    }
    return entry;
}

EinsatzListe::Row EinsatzListe::make_row(std::int64_t id, Kind kind, std::string_view datum,
                                         std::string_view taetigkeit, double stunden,
                                         core::HoursKind hours_kind) {
    return {id,
            stunden,
            {},
            (add_texts(datum, taetigkeit) << 5) | (static_cast<std::uint64_t>(hours_kind) << 3) |
                static_cast<std::uint8_t>(kind),
            static_cast<std::uint32_t>(datum.size()),
            static_cast<std::uint32_t>(taetigkeit.size())};
}

std::uint64_t EinsatzListe::add_texts(std::string_view datum, std::string_view taetigkeit) {
    const std::size_t length = datum.size() + taetigkeit.size();
    if (length == 0)
        return 0;
    const auto fits = [length](const Buffer& buffer) {
        return buffer.size < offset_limit && length <= buffer.limit - buffer.size;
    };
    while (current_ < buffers_.size() && !fits(buffers_[current_]))
        ++current_;
    if (current_ == buffers_.size()) {
        const std::size_t previous = buffers_.empty() ? 0 : buffers_.back().limit;
        const std::size_t limit =
            std::max(length, std::clamp(previous * 2, first_buffer, largest_buffer));
        buffers_.push_back({std::make_unique_for_overwrite<char[]>(limit), 0, limit});
    }
    Buffer& buffer = buffers_[current_];
    const std::size_t offset = buffer.size;
    if (!datum.empty())
        std::memcpy(buffer.bytes.get() + offset, datum.data(), datum.size());
    if (!taetigkeit.empty())
        std::memcpy(buffer.bytes.get() + offset + datum.size(), taetigkeit.data(), taetigkeit.size());
    buffer.size += length;
    text_bytes_ += length;
    return (std::uint64_t{current_} << offset_bits) | offset;
}

void EinsatzListe::add(std::int64_t id, std::string_view datum, std::string_view taetigkeit,
                       double stunden, Kind kind, core::HoursKind hours_kind) {
    rows_.push_back(make_row(id, kind, datum, taetigkeit, stunden, hours_kind));
}

void EinsatzListe::add(std::int64_t id, const core::Datum& datum, std::string_view taetigkeit,
                       double stunden, core::HoursKind hours_kind) {
    if (const auto* text = std::get_if<std::string>(&datum)) {
        add(id, std::string_view(*text), taetigkeit, stunden, Kind::text, hours_kind);
        return;
    }
    // A number's text is short; making it here keeps datum_text() a plain view.
    const bool integer = std::holds_alternative<std::int64_t>(datum);
    Row row = make_row(id, integer ? Kind::integer : Kind::real, core::datum_text(datum),
                       taetigkeit, stunden, hours_kind);
    if (integer)
        row.number.integer = std::get<std::int64_t>(datum);
    else
        row.number.real = std::get<double>(datum);
    rows_.push_back(row);
}

void EinsatzListe::insert(std::size_t at, const EinsatzListe& from, std::size_t row) {
    const Row& source = from.rows_.at(row);
    // The texts are appended before the row goes in: `from` may be this list.
    const std::string datum(from.datum_text(row));
    const std::string taetigkeit(from.taetigkeit(row));
    Row copy =
        make_row(source.id, source.kind(), datum, taetigkeit, source.stunden, source.hours_kind());
    copy.number = source.number;
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(std::min(at, rows_.size())), copy);
}

void EinsatzListe::erase(std::size_t row) {
    const Row& r = rows_.at(row);
    garbage_ += std::size_t{r.datum_size} + r.taetigkeit_size;
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
    if (garbage_ > 4096 && garbage_ > text_bytes_ / 2)
        compact();
}

void EinsatzListe::resize_down(std::size_t size) {
    while (rows_.size() > size) {
        const Row& r = rows_.back();
        garbage_ += std::size_t{r.datum_size} + r.taetigkeit_size;
        rows_.pop_back();
    }
    if (rows_.empty())
        clear();
    else if (garbage_ > 4096 && garbage_ > text_bytes_ / 2)
        compact();
}

std::size_t EinsatzListe::find(std::int64_t id) const {
    const auto found =
        std::find_if(rows_.begin(), rows_.end(), [id](const Row& r) { return r.id == id; });
    return static_cast<std::size_t>(found - rows_.begin());
}

bool EinsatzListe::before(std::size_t a, const EinsatzListe& other, std::size_t b) const {
    const Row& x = rows_[a];
    const Row& y = other.rows_[b];
    // SQLite's order of two dates: -1 when x's comes first in ascending order.
    int order = 0;
    const Kind kx = x.kind();
    const Kind ky = y.kind();
    if (is_number(kx) && is_number(ky)) {
        if (kx == Kind::integer && ky == Kind::integer)
            order = x.number.integer < y.number.integer   ? -1
                    : x.number.integer > y.number.integer ? 1
                                                          : 0;
        else if (kx == Kind::real && ky == Kind::real)
            order = x.number.real < y.number.real ? -1 : x.number.real > y.number.real ? 1 : 0;
        else if (kx == Kind::integer)
            order = compare_integer_real(x.number.integer, y.number.real);
        else
            order = -compare_integer_real(y.number.integer, x.number.real);
    } else if (is_number(kx) != is_number(ky) || kx != ky) {
        // Different kinds: NULL < numbers < text < BLOB, as the enumeration runs.
        const auto rank = [](Kind k) { return is_number(k) ? 1 : static_cast<int>(k); };
        order = rank(kx) < rank(ky) ? -1 : 1;
    } else if (kx != Kind::null) {
        std::string x_buffer;
        std::string y_buffer;
        order = compare_bytes(datum_key::of(datum_text(a), x_buffer),
                              datum_key::of(other.datum_text(b), y_buffer));
    }
    if (order != 0)
        return order > 0; // newest, that is greatest, first
    return x.id > y.id;
}

std::size_t EinsatzListe::place_of(const EinsatzListe& other, std::size_t row) const {
    std::size_t low = 0;
    std::size_t high = rows_.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (before(middle, other, row))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void EinsatzListe::compact() {
    const std::vector<Buffer> old = std::exchange(buffers_, {});
    current_ = 0;
    text_bytes_ = 0;
    garbage_ = 0;
    for (Row& r : rows_) {
        const char* texts = EinsatzListe::texts(old, r);
        r.set_place(add_texts({texts, r.datum_size}, {texts ? texts + r.datum_size : nullptr,
                                                       r.taetigkeit_size}));
    }
}

void EinsatzListe::clear() noexcept {
    rows_.clear();
    for (Buffer& buffer : buffers_)
        buffer.size = 0;
    current_ = 0;
    text_bytes_ = 0;
    garbage_ = 0;
}

void EinsatzListe::trim() {
    if (garbage_ > 0 || rows_.empty())
        compact(); // of no rows: no buffer
    rows_.shrink_to_fit();
    // Buffers behind the one in use hold nothing.
    if (current_ + 1 < buffers_.size())
        buffers_.erase(buffers_.begin() + static_cast<std::ptrdiff_t>(current_) + 1, buffers_.end());
}

} // namespace store
