#pragma once
// Order book: ten levels a side with depth bars.

#include <cstdint>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/ui/panel_focus.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

void draw_order_book(term::Buffer& buf, term::Rect area, const DashboardState& state,
                     bool has_market, std::uint64_t market_id);

}  // namespace zx::tui
