#pragma once
// Arena list: the user's arenas with phase, members, best prices and invite code.

#include <cstdint>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/ui/panel_focus.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

void draw_arena_list(term::Buffer& buf, term::Rect area, const DashboardState& state,
                     const PanelFocus& focus, bool compact);

}  // namespace zx::tui
