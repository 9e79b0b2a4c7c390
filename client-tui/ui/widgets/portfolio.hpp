#pragma once
// Portfolio: the user's holdings per asset with values and returns.

#include <cstdint>
#include <optional>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/ui/panel_focus.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

void draw_portfolio(term::Buffer& buf, term::Rect area, const DashboardState& state,
                    const PanelFocus& focus);

// One holding valued now and at the start, in ten-thousandths.
struct HoldingValue {
    std::int64_t now = 0;
    std::int64_t start = 0;
    std::optional<double> ret;  // absent when the start value is below 1
};

HoldingValue value_holding(const DashboardData& data, const PortfolioRow& row);

}  // namespace zx::tui
