#include "core/exact_sum.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace core {
namespace {

// Bit 0 of the accumulator weighs 2^-1074, the smallest subnormal double.
constexpr int fraction_bits = 1074;
constexpr int mantissa_bits = 53;

using Words = std::vector<std::uint64_t>;

// Adds `value` at word `index` and carries up to the top word.
void add_at(std::uint64_t* words, int count, int index, std::uint64_t value) {
    for (int i = index; i < count && value != 0; ++i) {
        const std::uint64_t before = words[i];
        words[i] = before + value;
        value = words[i] < before ? 1 : 0;
    }
}

// Subtracts `value` at word `index` and borrows up to the top word.
void subtract_at(std::uint64_t* words, int count, int index, std::uint64_t value) {
    for (int i = index; i < count && value != 0; ++i) {
        const std::uint64_t before = words[i];
        words[i] = before - value;
        value = before < value ? 1 : 0;
    }
}

bool bit(const Words& words, int position) {
    return (words[static_cast<std::size_t>(position / 64)] >> (position % 64)) & 1u;
}

// The `count` (at most 64) bits from `position` up, as a number.
std::uint64_t bits(const Words& words, int position, int count) {
    const auto index = static_cast<std::size_t>(position / 64);
    const int shift = position % 64;
    std::uint64_t value = words[index] >> shift;
    if (shift != 0 && index + 1 < words.size())
        value |= words[index + 1] << (64 - shift);
    return count == 64 ? value : value & ((std::uint64_t{1} << count) - 1);
}

// True when any bit below `position` is set.
bool any_below(const Words& words, int position) {
    const auto index = static_cast<std::size_t>(position / 64);
    for (std::size_t i = 0; i < index; ++i)
        if (words[i] != 0)
            return true;
    const int shift = position % 64;
    return shift != 0 && (words[index] & ((std::uint64_t{1} << shift) - 1)) != 0;
}

// The position of the highest set bit, -1 for zero.
int top_bit(const Words& words) {
    for (std::size_t i = words.size(); i-- > 0;)
        if (words[i] != 0)
            return static_cast<int>(i * 64) + 63 - std::countl_zero(words[i]);
    return -1;
}

// The 32-bit halves of a number, least significant first, and back.
std::vector<std::uint32_t> halves(const Words& words) {
    std::vector<std::uint32_t> result;
    result.reserve(words.size() * 2);
    for (std::uint64_t w : words) {
        result.push_back(static_cast<std::uint32_t>(w));
        result.push_back(static_cast<std::uint32_t>(w >> 32));
    }
    return result;
}

// The decimal digits of a non-negative number.
std::string decimal_digits(const Words& words) {
    constexpr std::uint32_t chunk = 1'000'000'000; // 10^9
    std::vector<std::uint32_t> number = halves(words);
    std::vector<std::uint32_t> chunks; // least significant first
    while (!number.empty()) {
        std::uint64_t remainder = 0;
        for (std::size_t i = number.size(); i-- > 0;) {
            const std::uint64_t current = (remainder << 32) | number[i];
            number[i] = static_cast<std::uint32_t>(current / chunk);
            remainder = current % chunk;
        }
        chunks.push_back(static_cast<std::uint32_t>(remainder));
        while (!number.empty() && number.back() == 0)
            number.pop_back();
    }
    if (chunks.empty())
        return "0";
    std::string text = std::to_string(chunks.back());
    for (std::size_t i = chunks.size() - 1; i-- > 0;) {
        char part[16];
        std::snprintf(part, sizeof part, "%09u", static_cast<unsigned>(chunks[i]));
        text += part;
    }
    return text;
}

// Multiplies a number by a small factor; the top word must have room.
void multiply(Words& words, std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& w : words) {
        const std::uint64_t low = (w & 0xffffffffu) * factor + carry;
        const std::uint64_t high = (w >> 32) * factor + (low >> 32);
        w = (high << 32) | (low & 0xffffffffu);
        carry = high >> 32;
    }
}

} // namespace

ExactSum& ExactSum::add(double value) {
    accumulate(value, false);
    return *this;
}

ExactSum& ExactSum::subtract(double value) {
    accumulate(value, true);
    return *this;
}

void ExactSum::accumulate(double value, bool negate) {
    const std::int64_t step = negate ? -1 : 1;
    if (std::isnan(value)) {
        nans_ += step;
        return;
    }
    if (std::isinf(value)) {
        (value > 0 ? positive_infinities_ : negative_infinities_) += step;
        return;
    }
    // value = mantissa * 2^(shift - 1074), with shift >= 0.
    const auto raw = std::bit_cast<std::uint64_t>(value);
    const auto exponent_field = static_cast<int>((raw >> 52) & 0x7ff);
    std::uint64_t mantissa = raw & ((std::uint64_t{1} << 52) - 1);
    int shift = 0;
    if (exponent_field != 0) {
        mantissa |= std::uint64_t{1} << 52;
        shift = exponent_field - 1;
    }
    if (mantissa == 0)
        return;
    const int index = shift / 64;
    const int offset = shift % 64;
    const std::uint64_t low = mantissa << offset;
    const std::uint64_t high = offset == 0 ? 0 : mantissa >> (64 - offset);
    const bool negative = std::signbit(value) != negate;
    auto* words = words_.data();
    if (negative) {
        subtract_at(words, word_count, index, low);
        subtract_at(words, word_count, index + 1, high);
    } else {
        add_at(words, word_count, index, low);
        add_at(words, word_count, index + 1, high);
    }
}

namespace {

// The magnitude of a two's complement number and whether it was negative.
template <typename Array> bool magnitude(const Array& words, Words& result) {
    result.assign(words.begin(), words.end());
    const bool negative = (result.back() >> 63) != 0;
    if (negative) {
        for (auto& w : result)
            w = ~w;
        add_at(result.data(), static_cast<int>(result.size()), 0, 1);
    }
    return negative;
}

} // namespace

double ExactSum::value() const {
    if (nans_ > 0 || (positive_infinities_ > 0 && negative_infinities_ > 0))
        return std::numeric_limits<double>::quiet_NaN();
    if (positive_infinities_ > 0)
        return std::numeric_limits<double>::infinity();
    if (negative_infinities_ > 0)
        return -std::numeric_limits<double>::infinity();

    Words m;
    const bool negative = magnitude(words_, m);
    const int top = top_bit(m);
    double result = 0.0;
    if (top < mantissa_bits) {
        // Below 2^53 units: exact as it stands, subnormal or not.
        result = std::ldexp(static_cast<double>(m[0]), -fraction_bits);
    } else {
        // The 53 bits from the top, rounded by the bits below, ties to even.
        const int low = top - (mantissa_bits - 1);
        std::uint64_t mantissa = bits(m, low, mantissa_bits);
        const bool round = bit(m, low - 1);
        if (round && (any_below(m, low - 1) || (mantissa & 1u) != 0))
            ++mantissa; // 2^53 after the carry is still exact in a double
        result = std::ldexp(static_cast<double>(mantissa), low - fraction_bits);
    }
    return negative ? -result : result;
}

bool ExactSum::finite() const {
    return std::isfinite(value());
}

std::string ExactSum::text() const {
    const double approximate = value();
    if (std::isnan(approximate))
        return "nan";
    if (std::isinf(approximate))
        return approximate > 0 ? "inf" : "-inf";

    // Hundredths: q = round(m * 100 / 2^1074), exact ties to even.
    Words m;
    const bool negative = magnitude(words_, m);
    m.push_back(0); // room for the factor 100
    multiply(m, 100);
    const int half = fraction_bits - 1;
    const bool above_half = bit(m, half) && any_below(m, half);
    const bool at_half = bit(m, half) && !any_below(m, half);

    Words q;
    for (int position = fraction_bits; position < static_cast<int>(m.size()) * 64; position += 64)
        q.push_back(bits(m, position, std::min(64, static_cast<int>(m.size()) * 64 - position)));
    if (above_half || (at_half && (q[0] & 1u) != 0))
        add_at(q.data(), static_cast<int>(q.size()), 0, 1);

    std::string digits = decimal_digits(q);
    const bool zero = digits == "0";
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), '0');
    digits.insert(digits.size() - 2, 1, '.');
    return negative && !zero ? "-" + digits : digits;
}

} // namespace core
