/*
 * Tables of inputs and exact strings pin down how prices, returns and turnover become text. The
 * sign of a return follows its rounded digits, and shown_sign must agree with format_return on
 * that, while the unit of a turnover is chosen from the amount before rounding.
 */
#include "client-tui/ui/format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace zx::tui {
namespace {

// Rounding to four decimals comes before trimming zeros: 99.99996 becomes 100.0000, then "100.00".
// A whole result keeps two zeros, but 12.3 stays at one decimal.
TEST(FormatPrice, TrimsToBetweenTwoAndFourDecimals) {
    const struct {
        double value;
        const char* expected;
    } rows[] = {
        {12.34, "12.34"},     {12.3, "12.3"},  {12.0, "12.00"},
        {0.0005, "0.0005"},   {0.0, "0.00"},   {100.0125, "100.0125"},
        {-1.5, "-1.5"},       {-2.0, "-2.00"}, {123456.78901, "123456.789"},
        {99.99996, "100.00"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(format_price(r.value), r.expected) << r.value;
}

TEST(FormatReturn, SignedPercentPaddedToWidth) {
    const struct {
        double ratio;
        // A minimum, not a limit: "+1234.56%" takes nine characters at width 7 and stays whole.
        std::size_t width;
        const char* expected;
    } rows[] = {
        {0.0123, 0, "+1.23%"},
        {-0.005, 0, "-0.50%"},
        {0.0, 0, "+0.00%"},
        {0.0123, 7, " +1.23%"},
        {-0.25, 9, "  -25.00%"},
        {12.3456, 7, "+1234.56%"},
        // A return too small to show reads as zero, never as a loss of "-0.00%".
        {-0.00001, 0, "+0.00%"},
        {-0.0, 0, "+0.00%"},
        {0.00004, 0, "+0.00%"},
        {-0.00006, 0, "-0.01%"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(format_return(r.ratio, r.width), r.expected) << r.ratio;
}

// NaN has no sign to show and gives 0, like a return that rounds to 0.00%.
TEST(ShownSign, FollowsTheDigitsDrawn) {
    const struct {
        double ratio;
        int sign;
    } rows[] = {
        {0.0123, 1},  {-0.005, -1},   {0.0, 0},          {-0.00001, 0},
        {0.00004, 0}, {-0.00006, -1}, {std::nan(""), 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(shown_sign(r.ratio), r.sign) << r.ratio;
}

TEST(FormatTurnover, ShortensWithThousandsAndMillions) {
    const struct {
        // Ten-thousandths of a unit, so 4'000 is 0.4 and rounds to "0"; the dash is kept for
        // exactly zero.
        std::uint64_t raw;
        const char* expected;
    } rows[] = {
        {0, "—"},
        {9'996'000, "1000"},  // 999.6 rounds up but stays below the K threshold
        {10'000'000, "1.0K"},
        {12'345'678, "1.2K"},
        {10'000'000'000, "1.0M"},
        {4'000, "0"},
        {UINT64_MAX, "1844674407.4M"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(format_turnover(r.raw), r.expected) << r.raw;
}

}  // namespace
}  // namespace zx::tui
