#pragma once
// Participants: cash, inventory, value, P&L and returns of an arena's members.

#include <cstdint>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/ui/panel_focus.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

void draw_participants(term::Buffer& buf, term::Rect area, const DashboardState& state,
                       const PanelFocus& focus);

}  // namespace zx::tui
