#pragma once
// Portfolio: the user's holdings per asset with values and returns.

#include <cstdint>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/ui/panel_focus.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

void draw_portfolio(term::Buffer& buf, term::Rect area, const DashboardState& state,
                    const PanelFocus& focus);

}  // namespace zx::tui
