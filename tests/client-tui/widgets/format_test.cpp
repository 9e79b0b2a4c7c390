/*
 * Pins the exact text of the number and age formatters with tables of input and expected output,
 * mostly at the edges where rounding, sign or unit changes. Two companions are held to the drawn
 * text as well: shown_sign has to agree with the digits format_return shows, and until_age_changes
 * with the moment format_age changes.
 */
#include "client-tui/ui/format.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

namespace zx::tui {
namespace {

// The value is rounded to four decimals, then trailing zeros go; a whole number keeps ".00", while
// 12.3 stays at one decimal. Rounding comes first, so 99.99996 becomes 100.0000 and then "100.00".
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

// Width is a minimum: padding goes on the left, and "+1234.56%" keeps its nine characters although
// seven were asked for.
TEST(FormatReturn, SignedPercentPaddedToWidth) {
    const struct {
        double ratio;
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

// The sign is taken after rounding to two decimals of a percent: -0.00001 is -0.001% and counts as
// 0, -0.00006 shows as -0.01% and counts as -1. NaN gives 0.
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

// Raw values carry four implied decimals, so 12'345'678 is 1234.5678 and reads "1.2K". The unit is
// chosen before rounding. Zero gets a dash, but a small non-zero amount such as 0.4 reads "0".
TEST(FormatTurnover, ShortensWithThousandsAndMillions) {
    const struct {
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

// A screen that shows only ages wakes when one of them reads otherwise, not before: the text
// holds for the whole wait and changes at its end.
TEST(FormatAge, TheNextChangeIsWhenTheTextChanges) {
    using namespace std::chrono;
    // Ages are cut down to the whole unit, and a negative age reads "0s" until it reaches one
    // second: from -1.5 s that takes 2.5 s. At 61.4 s the text "1m" holds until 120 s, so 58.6 s
    // remain.
    const struct {
        milliseconds age;
        const char* text;
        milliseconds until;
    } rows[] = {
        {-1'500ms, "0s", 2'500ms},        {0ms, "0s", 1'000ms},
        {12'400ms, "12s", 600ms},         {59'999ms, "59s", 1ms},
        {60'000ms, "1m", 60'000ms},       {61'400ms, "1m", 58'600ms},
        {3'599'000ms, "59m", 1'000ms},    {3'600'000ms, "1h", 3'600'000ms},
        {7'300'000ms, "2h", 3'500'000ms},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(format_age(r.age), r.text) << r.age.count();
        const auto until = until_age_changes(r.age);
        EXPECT_EQ(until, r.until) << r.age.count();
        // One nanosecond before the end the text must still hold, and at the end it must differ,
        // so a wait that is too short or too long fails.
        EXPECT_EQ(format_age(r.age + until - nanoseconds(1)), r.text) << r.age.count();
        EXPECT_NE(format_age(r.age + until), r.text) << r.age.count();
    }
}

}  // namespace
}  // namespace zx::tui
