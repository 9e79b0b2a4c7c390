#pragma once
// Arena list: the user's arenas with phase, members, best prices and invite code.

#include <cstdint>
#include <optional>
#include <string_view>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/ui/panel_focus.hpp"
#include "client-tui/ui/widgets/asset_list.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

void draw_arena_list(term::Buffer& buf, term::Rect area, const DashboardState& state,
                     const PanelFocus& focus, bool compact);

// An arena market's best prices; all absent without a market record.
struct ArenaQuote {
    std::optional<std::uint64_t> bid;
    std::optional<std::uint64_t> ask;
    std::optional<std::uint64_t> mid;
    std::optional<std::uint64_t> spread;  // 0 for a crossed book
};
ArenaQuote arena_quote(const DashboardData& data, std::uint64_t asset_id);

// The arena service's phase name as a label and colour; "?" for any other text.
PhaseCell phase_cell(std::string_view phase_text);

}  // namespace zx::tui
