// The exact sum of hours: the same total in any order, rounded once from the
// exact value, and terms that can be taken away again.
#include "core/exact_sum.h"
#include "core/zahlen.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using core::ExactSum;

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

ExactSum sum_of(const std::vector<double>& values) {
    ExactSum sum;
    for (double v : values)
        sum.add(v);
    return sum;
}

TEST(ExactSum, EveryOrderGivesTheTotalOfTheExactValue) {
    struct Case {
        std::vector<double> values;
        std::string total;
    };
    const std::vector<Case> cases = {
        // Newest first 0.67, oldest first 0.68 with plain doubles; the exact
        // sum is 0.67500000000000001665...
        {{0.1, 0.2, 0.375}, "0.68"},
        {{1e16, 1.0, -1e16}, "1.00"},
        {{0.1, 0.2, -0.3}, "0.00"},   // 2.8e-17
        {{-0.1, -0.2, 0.3}, "0.00"},  // never "-0.00"
        {{0.125, 1e-30}, "0.13"},     // just past the tie, though 0.125 + 1e-30 == 0.125
        {{0.125, -1e-30}, "0.12"},    // just before it
        {{0.125, 0.25, 0.0}, "0.38"}, // an exact tie, to even
        {{-0.125, -0.25}, "-0.38"},
        {{5e-324, 5e-324, -0.005}, "-0.01"}, // -0.005 lies a little beyond the tie
        {{DBL_MAX, 1.5, -DBL_MAX}, "1.50"},
        {{1e308, 1e308, -1e308}, core::two_decimals(1e308)},
        {{DBL_MAX, DBL_MAX}, "inf"},
        {{-DBL_MAX, -DBL_MAX, 1.0}, "-inf"},
        {{inf, 1.0, -2.0}, "inf"},
        {{-inf, 1.0}, "-inf"},
        {{inf, -inf}, "nan"},
        {{nan, 1.0}, "nan"},
        {{}, "0.00"},
    };
    for (const Case& c : cases) {
        std::vector<double> values = c.values;
        std::sort(values.begin(), values.end());
        do {
            SCOPED_TRACE(::testing::PrintToString(values));
            const ExactSum sum = sum_of(values);
            EXPECT_EQ(sum.text(), c.total);
            EXPECT_EQ(sum.finite(), c.total.find_first_of("in") == std::string::npos);
        } while (std::next_permutation(values.begin(), values.end()));
    }

    // The fault this mends: plain doubles give two totals for the same hours.
    EXPECT_EQ(core::two_decimals(0.1 + 0.2 + 0.375), "0.68");
    EXPECT_EQ(core::two_decimals(0.375 + 0.2 + 0.1), "0.67");
}

TEST(ExactSum, OneTermIsWrittenAsTwoDecimalsWritesItAndReadsBackItself) {
    std::mt19937_64 random(20250314);
    std::vector<double> values = {0.0,      -0.0,  5e-324, -DBL_MIN, DBL_MAX,
                                  -DBL_MAX, 2.675, 0.125,  -0.005,   1e21};
    std::uniform_real_distribution<double> hours(-100.0, 100.0);
    std::uniform_int_distribution<int> exponent(-1074, 1023);
    for (int i = 0; i < 2000; ++i) {
        values.push_back(hours(random));
        values.push_back(std::ldexp(hours(random), exponent(random)));
    }
    for (double v : values) {
        if (!std::isfinite(v))
            continue;
        const ExactSum sum = sum_of({v});
        ASSERT_EQ(sum.text(), core::two_decimals(v)) << v;
        ASSERT_EQ(sum.value(), v);
    }
}

TEST(ExactSum, ValueIsTheCorrectlyRoundedSum) {
    // A sum of two doubles rounded once is exactly what the hardware adds.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> mantissa(-2.0, 2.0);
    std::uniform_int_distribution<int> exponent(-1074, 1020);
    std::uniform_int_distribution<int> apart(0, 60);
    for (int i = 0; i < 20000; ++i) {
        const int e = exponent(random);
        const double a = std::ldexp(mantissa(random), e);
        const double b = std::ldexp(mantissa(random), std::max(-1074, e - apart(random)));
        const ExactSum sum = sum_of({a, b});
        ASSERT_EQ(sum.value(), a + b) << a << " + " << b;
        ASSERT_EQ(sum_of({a, b, -a}).value(), b) << a << " + " << b << " - " << a;
    }
}

TEST(ExactSum, TermsTakenAwayLeaveTheSumOfTheRest) {
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> hours(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-1074, 1020);
    std::vector<double> values = {nan, inf, -inf, DBL_MAX, -DBL_MAX, 5e-324};
    for (int i = 0; i < 500; ++i) {
        values.push_back(hours(random));
        values.push_back(std::ldexp(hours(random), exponent(random)));
    }
    std::shuffle(values.begin(), values.end(), random);
    ExactSum sum = sum_of(values);

    // Take away all but a few, in another order, and compare with their own sum.
    std::vector<double> kept(values.begin(), values.begin() + 5);
    std::vector<double> gone(values.begin() + 5, values.end());
    std::shuffle(gone.begin(), gone.end(), random);
    for (double v : gone)
        sum.subtract(v);
    EXPECT_EQ(sum, sum_of(kept));
    for (double v : kept)
        sum -= v;
    EXPECT_EQ(sum, ExactSum());
    EXPECT_EQ(sum.text(), "0.00");
    EXPECT_TRUE(sum.finite());

    // A NaN row that leaves the list leaves a finite total behind.
    EXPECT_EQ(ExactSum().add(1.5).add(nan).subtract(nan).text(), "1.50");
}

} // namespace
