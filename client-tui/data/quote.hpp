#pragma once
// The figures derived from a book's best prices: the mid and the spread, and prices as shown.

#include <cstdint>
#include <optional>

#include "common/int128.hpp"

namespace zx::tui {

// An amount in ten-thousandths as the displayed value.
inline double price_value(std::uint64_t raw) {
    return static_cast<double>(raw) / 10000.0;
}

// The mid of two quotes in integer arithmetic; none unless both sides quote.
inline std::optional<std::uint64_t> quote_mid(std::uint64_t bid, std::uint64_t ask) {
    if (bid == 0 || ask == 0) return std::nullopt;
    const auto mid = static_cast<std::uint64_t>((u128{bid} + ask) / 2);
    if (mid == 0) return std::nullopt;
    return mid;
}

// The spread, only when both sides quote and the book is neither crossed nor locked.
inline std::optional<std::uint64_t> quote_spread(std::uint64_t bid, std::uint64_t ask) {
    // Without a bid the difference would just be the ask price.
    if (bid == 0 || ask <= bid) return std::nullopt;
    return ask - bid;
}

}  // namespace zx::tui
