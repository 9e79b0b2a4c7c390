#pragma once
// Participants: cash, inventory, value, P&L and returns of an arena's members.

#include <cstdint>
#include <deque>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/ui/panel_focus.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

void draw_participants(term::Buffer& buf, term::Rect area, const DashboardState& state,
                       const PanelFocus& focus);

// One participant's standing at a mid price (ten-thousandths; 0 without one).
struct ParticipantFigures {
    std::int64_t value = 0;
    std::int64_t pnl = 0;
    double ret = 0.0;  // 0 when the initial value is 0
    double std = 0.0;  // sample deviation of the returns; 0 with fewer than two
};

ParticipantFigures participant_figures(const ParticipantRow& row, std::uint64_t mid);

// Sample standard deviation; 0 for fewer than two values.
double sample_std(const std::deque<double>& xs);

}  // namespace zx::tui
