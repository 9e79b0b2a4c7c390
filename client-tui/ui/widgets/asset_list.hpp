#pragma once
// Asset list: every exchange asset with its prices, volume and trading phase.

#include <cstdint>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/ui/panel_focus.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

void draw_asset_list(term::Buffer& buf, term::Rect area, const DashboardState& state,
                     const PanelFocus& focus, bool compact);

}  // namespace zx::tui
