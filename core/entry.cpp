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
