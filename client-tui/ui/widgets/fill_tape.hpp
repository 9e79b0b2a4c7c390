#pragma once
// Fill tape: the user's own fills, newest first, or public trades when there are none.

#include <cstdint>
#include <string>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/ui/panel_focus.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

void draw_fill_tape(term::Buffer& buf, term::Rect area, const DashboardState& state,
                    const PanelFocus& focus);

// The asset's symbol cut to its first 4 bytes on a character boundary, or "#{id}".
std::string tape_symbol(const DashboardData& data, std::uint64_t asset_id);

// "HH:MM:SS" of a feed time (nanoseconds since 1970) in the fixed UTC+8 zone of the tape.
std::string tape_time_of_day(std::uint64_t ts_ns);

}  // namespace zx::tui
