// The sum of hours, exact and independent of the order of its terms, so that
// the list (newest first) and the statement (oldest first) always show the
// same total for the same entries.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace core {

// An exact accumulator over doubles: every finite double is a whole multiple
// of 2^-1074 below 2^1024, so a fixed-point integer of 2176 bits holds any sum
// of them without rounding (with 78 bits to spare for carries). Terms can be
// added and taken away again in any order, which lets a list keep its total up
// to date as rows come and go. NaN and the infinities are counted beside it.
class ExactSum {
public:
    ExactSum() = default;

    ExactSum& add(double value);
    // Takes away a term added before (or adds its negative).
    ExactSum& subtract(double value);
    ExactSum& operator+=(double value) { return add(value); }
    ExactSum& operator-=(double value) { return subtract(value); }

    // False when a NaN or an infinity is among the terms or the exact sum lies
    // beyond the range of a double.
    bool finite() const;
    // The exact sum rounded to the nearest double (ties to even); NaN when a
    // NaN, or infinities of both signs, are among the terms.
    double value() const;
    // The sum as hours are written: the nearest hundredth of the exact sum,
    // exact ties to even, as two_decimals writes a single value ("0.68",
    // "-1.50", never "-0.00"); "inf", "-inf" or "nan" where value() is not
    // finite, as two_decimals writes those.
    std::string text() const;

    friend bool operator==(const ExactSum&, const ExactSum&) = default;

private:
    static constexpr int word_count = 34;
    // Two's complement, least significant word first; bit 0 weighs 2^-1074.
    std::array<std::uint64_t, word_count> words_{};
    std::int64_t nans_ = 0;
    std::int64_t positive_infinities_ = 0;
    std::int64_t negative_infinities_ = 0;

    void accumulate(double value, bool negate);
};

} // namespace core
