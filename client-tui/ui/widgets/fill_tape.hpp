#pragma once
// Fill tape: the user's own fills, newest first, or public trades when there are none.

#include <cstdint>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/ui/panel_focus.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

void draw_fill_tape(term::Buffer& buf, term::Rect area, const DashboardState& state,
                    const PanelFocus& focus);

}  // namespace zx::tui
