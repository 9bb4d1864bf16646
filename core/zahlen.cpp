#include "core/zahlen.h"

#include "core/chars.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace core {
namespace {} // namespace

std::string two_decimals(double value) {
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, 2);
    std::string text(buffer.data(), result.ptr);
    if (text == "-0.00")
        return "0.00";
    return text;
}

std::string shortest_text(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";

    // to_chars with a format and no precision gives the shortest digits that
    // read back as `value`; ours only chooses the notation by magnitude
    // instead of by length and keeps a decimal in fixed notation.
    const double magnitude = std::fabs(value);
    const bool fixed = magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16);
    std::array<char, 64> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                      fixed ? std::chars_format::fixed : std::chars_format::scientific);
    std::string text(buffer.data(), result.ptr);
    if (fixed && text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

namespace {

// The typed text without the white space around it, every comma a point.
std::string with_point(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_space(text[begin]))
        ++begin;
    while (end > begin && is_space(text[end - 1]))
        --end;
    std::string number(text.substr(begin, end - begin));
    for (char& c : number)
        if (c == ',')
            c = '.';
    return number;
}

// What the grammar check learns of a decimal number's text:
// [sign] digits [. digits] [e [sign] digits], with at least one digit.
struct NumberShape {
    bool negative = false;
    std::size_t mantissa = 0; // where the digits begin, behind the sign
    long integer_digits = 0;
    long first_significant = -1; // index of the first non-zero digit
    long long exponent = 0;
};

// Checks the grammar ourselves: from_chars alone would take "inf", "nan" and
// would stop quietly before trailing junk.
std::optional<NumberShape> shape_of(const std::string& number) {
    NumberShape shape;
    std::size_t i = 0;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) {
        shape.negative = number[i] == '-';
        ++i;
    }
    shape.mantissa = i;
    long digit_count = 0;
    bool seen_point = false;
    for (; i < number.size(); ++i) {
        const char c = number[i];
        if (is_digit(c)) {
            if (c != '0' && shape.first_significant < 0)
                shape.first_significant = digit_count;
            ++digit_count;
            if (!seen_point)
                ++shape.integer_digits;
        } else if (c == '.' && !seen_point) {
            seen_point = true;
        } else {
            break;
        }
    }
    if (digit_count == 0)
        return std::nullopt;
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        std::size_t j = i + 1;
        bool exponent_negative = false;
        if (j < number.size() && (number[j] == '+' || number[j] == '-')) {
            exponent_negative = number[j] == '-';
            ++j;
        }
        const std::size_t exponent_digits = j;
        // Capped far beyond any count of digits, so the out-of-range test in
        // parse_hours still sees the true magnitude.
        for (; j < number.size() && is_digit(number[j]); ++j)
            if (shape.exponent < 100'000'000'000'000'000)
                shape.exponent = shape.exponent * 10 + (number[j] - '0');
        if (j == exponent_digits)
            return std::nullopt;
        if (exponent_negative)
            shape.exponent = -shape.exponent;
        i = j;
    }
    if (i != number.size())
        return std::nullopt;
    return shape;
}

} // namespace

std::optional<double> parse_hours(std::string_view text) {
    const std::string number = with_point(text);
    const std::optional<NumberShape> shape = shape_of(number);
    if (!shape)
        return std::nullopt;

    double value = 0.0;
    const char* first = number.data() + shape->mantissa;
    const char* last = number.data() + number.size();
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ptr != last)
        return std::nullopt;
    if (result.ec == std::errc::result_out_of_range) {
        // Out of range either way: far above the largest double (no number
        // of hours) or far below the smallest one (which rounds to zero).
        const long long leading_exponent =
            shape->exponent + shape->integer_digits - 1 - shape->first_significant;
        if (shape->first_significant >= 0 && leading_exponent >= 0)
            return std::nullopt;
        value = 0.0;
    } else if (result.ec != std::errc()) {
        return std::nullopt;
    }
    if (!std::isfinite(value))
        return std::nullopt;
    return shape->negative ? -value : value;
}

} // namespace core
