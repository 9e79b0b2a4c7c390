#pragma once
// Number formatting shared by the dashboard's tables and panels.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client-tui/data/quote.hpp"

namespace zx::tui {

// What a cell shows when it has no value.
inline constexpr std::string_view kDash = "—";

// Up to four decimals without trailing zeros, but never fewer than two:
// 12.3 -> "12.3", 12 -> "12.00", 0.0005 -> "0.0005".
std::string format_price(double value);

// A ratio as a signed percentage with two decimals, padded on the left to
// `width` characters: 0.0123 -> "+1.23%". A ratio that rounds to zero reads "+0.00%".
std::string format_return(double ratio, std::size_t width);

// The direction a ratio shows with two decimals of percent: -1, 0 or +1. A return drawn as
// "+0.00%" must not be coloured as a loss.
int shown_sign(double ratio);

// A figure's age as the stale marks show it: "12s", "3m", "2h".
std::string format_age(std::chrono::steady_clock::duration age);
// How long until `format_age(age)` reads otherwise: within a second while it counts seconds,
// then within a minute, then within an hour. A screen showing only ages sleeps that long.
std::chrono::steady_clock::duration until_age_changes(std::chrono::steady_clock::duration age);

// A turnover in ten-thousandths, shortened with K and M; the dash for 0.
std::string format_turnover(std::uint64_t amount);

// "4,000": counts in list titles.
std::string group_thousands(std::size_t n);

}  // namespace zx::tui
