/*
 * Expected strings fix the layout of money, counts and percentages, so that columns of them line
 * up. Width pads on the left and never cuts. Money keeps two characters for its unit even when it
 * has none, while a plain count ends at its last digit.
 */
#include "client-tui/ui/money_format.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace zx::tui {
namespace {

// The two ends of the range matter because negating kMin overflows 64 bits, so its magnitude has
// to be taken in some other way.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(FormatMoney, CashUnitsWithSuffixRightAligned) {
    const struct {
        std::int64_t amount;  // ten-thousandths
        // The result has at least nine characters whatever is asked: width 4 gives the same text
        // as width 9.
        std::size_t width;
        const char* expected;
    } rows[] = {
        {123'456'789, 9, "  12.35 K"},         // 12345.6789 cash units
        {-5'000'000'000'000, 9, "-500.00 M"},  // exactly 9, no leading space
        {0, 9, "   0.00  "},
        {0, 10, "    0.00  "},
        {0, 4, "   0.00  "},  // narrower than 9: nothing is cut
        {9'990'000, 9, " 999.00  "},
        {10'000'000, 9, "   1.00 K"},
        {-15'000, 10, "   -1.50  "},
        {10'000'000'000'000'000, 9, "   1.00 T"},  // 10^12 cash units
        {12'345'678'900'000, 10, "    1.23 B"},
        {kMax, 9, " 922.34 T"},
        {kMin, 9, "-922.34 T"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(format_money(r.amount, r.width), r.expected) << r.amount << "/" << r.width;
}

TEST(FormatCount, PlainBelowAThousandThenShortened) {
    const struct {
        // Whole units, unlike the amounts above: 1500 is 1.50 K without dividing by ten thousand
        // first.
        std::int64_t count;
        std::size_t width;
        const char* expected;
    } rows[] = {
        {999, 8, "     999"},
        {1500, 8, "  1.50 K"},
        {-2'000'000, 8, " -2.00 M"},
        {0, 7, "      0"},
        {-999, 4, "-999"},
        {-5, 0, "-5"},
        {1'000'000'000, 7, " 1.00 B"},
        {3'500'000'000'000, 6, "3.50 T"},
        {kMin, 7, "-9223372.04 T"},  // the most negative count still has a magnitude
    };
    for (const auto& r : rows)
        EXPECT_EQ(format_count(r.count, r.width), r.expected) << r.count << "/" << r.width;
}

// Padded to nine characters with no width argument; 1000.0 needs eleven and simply grows.
TEST(FormatPercent, RatioTimesHundredWithTwoDecimals) {
    const struct {
        double ratio;
        const char* expected;
    } rows[] = {
        {0.0123, "   1.23 %"},  {-0.5, " -50.00 %"},     {0.0, "   0.00 %"},
        {12.3456, "1234.56 %"}, {1000.0, "100000.00 %"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(format_percent(r.ratio), r.expected) << r.ratio;
}

}  // namespace
}  // namespace zx::tui
