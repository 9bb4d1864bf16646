// Number texts shared by the window, the form and the statement. All of them
// are independent of the process locale: the decimal separator is always '.'.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace core {

// Fixed point with exactly two decimals, rounded to the nearest hundredth of
// the double's exact value, exact ties to even: 2.675 -> "2.67",
// 0.125 -> "0.12", -1.5 -> "-1.50". A value that rounds to zero is "0.00",
// never "-0.00".
std::string two_decimals(double value);

// The shortest decimal text that reads back as exactly `value`: fixed notation
// with at least one decimal for zero and 1e-4 <= |x| < 1e16 ("2.0", "0.1"),
// exponent notation otherwise ("1e-05", "1.5e-05", "1e+16").
std::string shortest_text(double value);

// Reads hours as typed into the form. Every comma counts as a decimal point.
// Accepts optional blanks, an optional sign, digits with at most one point
// and at least one digit, an optional exponent, optional blanks; the result
// is correctly rounded and always finite. Anything else gives nullopt.
std::optional<double> parse_hours(std::string_view text);

} // namespace core
