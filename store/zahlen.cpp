#include "store/zahlen.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace store {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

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

std::optional<double> parse_hours(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_blank(text[begin]))
        ++begin;
    while (end > begin && is_blank(text[end - 1]))
        --end;

    std::string number(text.substr(begin, end - begin));
    for (char& c : number)
        if (c == ',')
            c = '.';

    // Check the grammar ourselves: from_chars alone would take "inf", "nan"
    // and would stop quietly before trailing junk.
    std::size_t i = 0;
    bool negative = false;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) {
        negative = number[i] == '-';
        ++i;
    }
    const std::size_t mantissa = i;
    long digit_count = 0;
    long integer_digits = 0;
    long first_significant = -1; // index of the first non-zero digit
    bool seen_point = false;
    for (; i < number.size(); ++i) {
        const char c = number[i];
        if (is_digit(c)) {
            if (c != '0' && first_significant < 0)
                first_significant = digit_count;
            ++digit_count;
            if (!seen_point)
                ++integer_digits;
        } else if (c == '.' && !seen_point) {
            seen_point = true;
        } else {
            break;
        }
    }
    if (digit_count == 0)
        return std::nullopt;
    // Wide enough that the clamp below stays far beyond any count of digits,
    // so the out-of-range test further down still sees the true magnitude.
    long long exponent = 0;
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        std::size_t j = i + 1;
        bool exponent_negative = false;
        if (j < number.size() && (number[j] == '+' || number[j] == '-')) {
            exponent_negative = number[j] == '-';
            ++j;
        }
        const std::size_t exponent_digits = j;
        for (; j < number.size() && is_digit(number[j]); ++j)
            if (exponent < 100'000'000'000'000'000)
                exponent = exponent * 10 + (number[j] - '0');
        if (j == exponent_digits)
            return std::nullopt;
        if (exponent_negative)
            exponent = -exponent;
        i = j;
    }
    if (i != number.size())
        return std::nullopt;

    double value = 0.0;
    const char* first = number.data() + mantissa;
    const char* last = number.data() + number.size();
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ptr != last)
        return std::nullopt;
    if (result.ec == std::errc::result_out_of_range) {
        // Out of range either way: far above the largest double (no number
        // of hours) or far below the smallest one (which rounds to zero).
        const long long leading_exponent = exponent + integer_digits - 1 - first_significant;
        if (first_significant >= 0 && leading_exponent >= 0)
            return std::nullopt;
        value = 0.0;
    } else if (result.ec != std::errc()) {
        return std::nullopt;
    }
    if (!std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

} // namespace store
