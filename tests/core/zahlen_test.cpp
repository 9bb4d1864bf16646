// Number texts: hours with two decimals, reading typed hours, and the
// shortest text that reads back as the same double.
#include "core/zahlen.h"
#include "fuzz/corpus.h"
#include "fuzz/hours_check.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <random>
#include <string>

namespace {

std::uint64_t bits(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

TEST(ZahlenTwoDecimals, RoundsTheExactValueWithTiesToEven) {
    const std::vector<std::pair<double, std::string>> cases = {
        {2.675, "2.67"}, // just below the tie in binary
        {0.125, "0.12"}, // exact tie, to even
        {0.375, "0.38"}, // exact tie, to even
        {2.125, "2.12"}, // exact tie, to even
        {3.0, "3.00"},
        {-1.5, "-1.50"},
        {-1e-17, "0.00"}, // never "-0.00"
        {-0.0, "0.00"},
        {-0.004, "0.00"},
        {-0.005, "-0.01"}, // -0.005 is a little beyond the tie
        {0.1 + 0.2, "0.30"},
        {1234567.891, "1234567.89"},
        {1e21, "1000000000000000000000.00"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(core::two_decimals(value), text) << "for " << value;
}

TEST(ZahlenParseHours, ReadsPlainDecimalsWithPointOrCommaAndRejectsTheRest) {
    const double none = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::pair<std::string, double>> cases = {
        {"2", 2.0},
        {"1.5", 1.5},
        {"1,5", 1.5},
        {"5,", 5.0},
        {",5", 0.5},
        {"-1,5", -1.5},
        {"+2", 2.0},
        {"  2  ", 2.0},
        {"\t2\n", 2.0},
        {"0", 0.0},
        {"-0", -0.0},
        {"007", 7.0},
        {"1e2", 100.0},
        {"1E2", 100.0},
        {"1.5e-05", 1.5e-05},
        {"2,5e3", 2500.0},
        {"1e+16", 1e16},
        {"-.5e-3", -0.0005},
        {"1e-400", 0.0}, // below the smallest double: rounds to zero
        {"5e-324", 5e-324},
        {"3e-324", 5e-324}, // rounds up to the smallest subnormal
        {"1.7976931348623157e308", DBL_MAX},
        // Correct rounding at a tie between 1 and the next double, and just past it.
        {"1.00000000000000011102230246251565404236316680908203125", 1.0},
        {"1.00000000000000011102230246251565404236316680908203126", std::nextafter(1.0, 2.0)},
        {"9007199254740993", 9007199254740992.0},
        {"", none},
        {"   ", none},
        {",", none},
        {".", none},
        {"-", none},
        {"1.234,5", none},
        {"1,2,3", none},
        {"1 5", none},
        {"- 1", none},
        {"+-1", none},
        {"2h", none},
        {"h2", none},
        {"0x10", none},
        {"0x1p3", none},
        {"inf", none},
        {"-infinity", none},
        {"nan", none},
        {"NaN", none},
        {"1_000", none},
        {"1e", none},
        {"1e+", none},
        {"e5", none},
        {".e5", none},
        {"1e5.5", none},
        {"1.8e308", none},
        {std::string(400, '9'), none},
        {std::string(400, '9') + ".5", none},
        {"1e99999999999999999999", none},
        {"0." + std::string(5000, '0') + "1e5000", 0.1},
        // More leading zeros than a small exponent limit would allow for:
        // the value is 1e9999999, far too large.
        {"0." + std::string(10'000'000, '0') + "1e20000000", none},
        {"\u0663", none}, // a digit of another script
        {std::string("1\0", 2), none},
    };
    for (const auto& [input, expected] : cases) {
        const std::optional<double> value = core::parse_hours(input);
        const std::string text = input.size() > 60 ? input.substr(0, 60) + "..." : input;
        if (std::isnan(expected)) {
            EXPECT_FALSE(value.has_value()) << "'" << text << "' read as " << *value;
        } else {
            ASSERT_TRUE(value.has_value()) << "'" << text << "' rejected";
            EXPECT_EQ(bits(*value), bits(expected)) << "'" << text << "' read as " << *value;
        }
    }
}

TEST(ZahlenShortestText, UsesFixedFormForOrdinaryMagnitudesAndExponentsOutside) {
    const std::vector<std::pair<double, std::string>> cases = {
        {2.0, "2.0"},
        {1.5, "1.5"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.0001, "0.0001"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-2.5, "-2.5"},
        {1e-05, "1e-05"},
        {1.5e-05, "1.5e-05"},
        {-1.5e-05, "-1.5e-05"},
        {1e16, "1e+16"},
        {9999999999999998.0, "9999999999999998.0"},
        {123456.0, "123456.0"},
        {5e-324, "5e-324"},
        {1e300, "1e+300"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(core::shortest_text(value), text);
}

void expect_round_trip(double value) {
    const std::string text = core::shortest_text(value);
    const std::optional<double> back = core::parse_hours(text);
    ASSERT_TRUE(back.has_value()) << text << " not read back";
    ASSERT_EQ(bits(*back), bits(value)) << text << " read back as " << *back;
}

TEST(ZahlenShortestText, ReadsBackToTheSameBits) {
    for (double value :
         {0.1, 1.0 / 3.0, 5e-324, DBL_MAX, -DBL_MAX, DBL_MIN, 1e16, std::nextafter(1e16, 0.0), 1e-4,
          std::nextafter(1e-4, 0.0), -0.0, 0.0, 2.675, 1e23, 9007199254740993.0})
        expect_round_trip(value);

    std::mt19937_64 random(20240305);
    for (int i = 0; i < 300'000; ++i) {
        const double value = std::bit_cast<double>(random());
        if (std::isfinite(value))
            expect_round_trip(value);
        if (HasFatalFailure())
            return;
    }
}

// The fuzzer's seed corpus, checked with the fuzzer's own properties.
TEST(ZahlenParseHours, FuzzCorpusKeepsEveryProperty) {
    fuzz::replay_corpus(EINSATZBUCH_HOURS_CORPUS, fuzz::check_hours);
}

} // namespace
