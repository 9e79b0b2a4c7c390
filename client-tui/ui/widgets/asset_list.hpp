#pragma once
// Asset list: every exchange asset with its prices, volume and trading phase.

#include <cstdint>
#include <optional>
#include <string_view>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/ui/panel_focus.hpp"
#include "term/buffer.hpp"
#include "term/color.hpp"

namespace zx::tui {

void draw_asset_list(term::Buffer& buf, term::Rect area, const DashboardState& state,
                     const PanelFocus& focus, bool compact);

// A phase code's text and colour, in the active language and theme.
struct PhaseCell {
    std::string_view text;
    term::Color color;
};
// The runtime lifecycle of a book's phase code (codes 3 to 6 all read as trading).
PhaseCell lifecycle_cell(std::uint8_t code);
// The trading phase within the lifecycle; the dash outside trading.
PhaseCell trading_cell(std::uint8_t code);

// The mid of two quotes in integer arithmetic; none unless both sides quote.
std::optional<std::uint64_t> quote_mid(std::uint64_t bid, std::uint64_t ask);
// The spread, only when both sides quote and the book is neither crossed nor locked.
std::optional<std::uint64_t> quote_spread(std::uint64_t bid, std::uint64_t ask);

}  // namespace zx::tui
