#pragma once
// Asset info: an asset's reference data and trading configuration.

#include <cstdint>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/ui/panel_focus.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

void draw_asset_info(term::Buffer& buf, term::Rect area, const DashboardState& state,
                     const PanelFocus& focus);

}  // namespace zx::tui
