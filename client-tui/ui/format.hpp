#pragma once
// Number formatting shared by the dashboard's tables and panels.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zx::tui {

// What a cell shows when it has no value.
inline constexpr std::string_view kDash = "—";

// Up to four decimals without trailing zeros, but never fewer than two:
// 12.3 -> "12.3", 12 -> "12.00", 0.0005 -> "0.0005".
std::string format_price(double value);

// A ratio as a signed percentage with two decimals, padded on the left to
// `width` characters: 0.0123 -> "+1.23%".
std::string format_return(double ratio, std::size_t width);

// A turnover in ten-thousandths, shortened with K and M; the dash for 0.
std::string format_turnover(std::uint64_t amount);

// An amount in ten-thousandths as the displayed value.
inline double price_value(std::uint64_t raw) {
    return static_cast<double>(raw) / 10000.0;
}

}  // namespace zx::tui
