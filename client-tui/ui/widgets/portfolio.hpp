#pragma once
// Portfolio: the user's holdings per asset with values and returns.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/ui/panel_focus.hpp"
#include "client-tui/ui/table_view.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

// One holding valued now and at the start, in ten-thousandths. A value that would need a
// price nobody knows (no mid, no open price) is absent rather than computed from zero.
struct HoldingValue {
    std::optional<std::int64_t> now;
    std::optional<std::int64_t> start;
    std::optional<double> ret;  // absent without both values, or with a start below 1
};

HoldingValue value_holding(const DashboardData& data, const PortfolioRow& row);

struct HoldingRowModel {
    std::string symbol;
    std::int64_t cash = 0;
    std::int64_t frozen_cash = 0;
    std::int64_t inventory = 0;
    std::int64_t frozen_inventory = 0;
    HoldingValue value;
};

struct PortfolioModel {
    std::vector<HoldingRowModel> rows;  // cash asset first, then by id
    HoldingValue total;                 // absent parts when any row's part is absent
    std::optional<std::chrono::steady_clock::duration> stale;
};

PortfolioModel portfolio_model(const DashboardData& d, const PanelFocus& focus,
                               std::chrono::steady_clock::time_point now);
void draw_portfolio(term::Buffer& buf, term::Rect area, const PortfolioModel& m);
TableView portfolio_table(const PortfolioModel& m);

}  // namespace zx::tui
