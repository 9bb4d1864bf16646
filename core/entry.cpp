#include "core/entry.h"

#include "core/zahlen.h"

#include <bit>

namespace core {

std::string datum_text(const Datum& datum) {
    struct Visitor {
        std::string operator()(const std::string& text) const { return text; }
        std::string operator()(std::int64_t value) const { return std::to_string(value); }
        std::string operator()(double value) const { return shortest_text(value); }
    };
    return std::visit(Visitor{}, datum);
}

CountedHours counted_hours_of_text(std::string_view text) {
    if (const std::optional<double> read = parse_hours(text))
        return {*read, HoursKind::text};
    return {0.0, HoursKind::none};
}

CountedHours counted_hours(const Value& value) {
    if (const auto* real = std::get_if<double>(&value))
        return {*real, HoursKind::number};
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return {static_cast<double>(*integer), HoursKind::number};
    if (const auto* text = std::get_if<std::string>(&value))
        return counted_hours_of_text(*text);
    return {0.0, HoursKind::none};
}

std::string_view value_text(const Value& value, std::string& number) {
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (const auto* blob = std::get_if<Blob>(&value))
        return blob->bytes;
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        number = std::to_string(*integer);
    else if (const auto* real = std::get_if<double>(&value))
        number = shortest_text(*real);
    else
        number.clear();
    return number;
}

bool operator==(const StoredEntry& a, const StoredEntry& b) {
    // Doubles by their bits: -0.0 is not 0.0 here, and equal means identical.
    const auto same = [](const Value& x, const Value& y) {
        const auto* dx = std::get_if<double>(&x);
        const auto* dy = std::get_if<double>(&y);
        if (dx && dy)
            return std::bit_cast<std::uint64_t>(*dx) == std::bit_cast<std::uint64_t>(*dy);
        return x == y;
    };
    return a.id == b.id && same(a.datum, b.datum) && same(a.taetigkeit, b.taetigkeit) &&
           same(a.stunden, b.stunden);
}

} // namespace core
