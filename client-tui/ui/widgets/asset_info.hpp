#pragma once
// Asset info: an asset's reference data and trading configuration.

#include <cstdint>
#include <string>
#include <string_view>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/ui/panel_focus.hpp"
#include "term/buffer.hpp"
#include "term/color.hpp"
#include "term/text.hpp"

namespace zx::tui {

void draw_asset_info(term::Buffer& buf, term::Rect area, const DashboardState& state,
                     const PanelFocus& focus);

// A label padded to five characters after a space, in muted, then the value after a space.
term::Line info_line(std::string_view label, std::string value, term::Color color);

// A tick or lot size: raw values below 10000 as integers, larger ones as prices.
std::string size_text(std::uint64_t raw);

}  // namespace zx::tui
