#pragma once
// Compact money, count and percentage texts of the portfolio and participants tables.

#include <cstddef>
#include <cstdint>
#include <string>

namespace zx::tui {

// An amount in ten-thousandths as "{:>7.2} {suffix}" in cash units, the suffix one of
// T, B, M, K or a space, with width − 9 spaces in front: 123456789 -> "  12.35 K".
std::string format_money(std::int64_t amount, std::size_t width);

// A count, shortened from 1000 upward ("1.50 K", "-2.00 M"), padded on the left to `width`.
std::string format_count(std::int64_t count, std::size_t width);

// A ratio as a percentage, "{:>7.2} %": 0.0123 -> "   1.23 %".
std::string format_percent(double ratio);

}  // namespace zx::tui
