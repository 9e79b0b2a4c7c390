#pragma once
// Price chart: the mid price over time in Braille dots, with zoom windows.

#include <cstdint>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/ui/panel_focus.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

void draw_price_chart(term::Buffer& buf, term::Rect area, DashboardState& state,
                      const PanelFocus& focus);

}  // namespace zx::tui
