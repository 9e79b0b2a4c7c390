#pragma once
// Order book: ten levels a side with depth bars; the levels where the user's own orders rest
// carry a mark with the user's quantity.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/ui/widgets/my_orders.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

struct OrderBookModel {
    std::optional<std::uint64_t> market_id;  // none: the panel has no market to show
    std::string symbol;
    std::optional<BookRecord> book;  // none: no record of the market yet
    std::optional<std::chrono::steady_clock::duration> stale;
    RestingLevels mine;  // the user's own resting quantity per price, marked on its level
};

OrderBookModel order_book_model(const DashboardData& d, std::optional<std::uint64_t> market_id,
                                std::chrono::steady_clock::time_point now);
void draw_order_book(term::Buffer& buf, term::Rect area, const OrderBookModel& m);

// A quantity as a bar of up to `width` cells in eighths of a cell; quantities at
// or above `scale` fill the width. `scale` 0 is treated as 1.
std::string depth_bar(std::uint64_t quantity, std::uint64_t scale, std::uint16_t width);

// The bar scale of a book: about the 80th percentile of the quantities of its
// priced levels, both sides together; 1 when that is 0 or nothing is priced.
std::uint64_t depth_scale(std::span<const BookLevel> bids, std::span<const BookLevel> asks);

}  // namespace zx::tui
