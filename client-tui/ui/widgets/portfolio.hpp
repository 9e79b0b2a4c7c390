#pragma once
// Portfolio: the user's holdings per asset with values and returns.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/data/holding_value.hpp"
#include "client-tui/ui/panel_focus.hpp"
#include "client-tui/ui/table_view.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

struct HoldingRowModel {
    std::string symbol;
    std::int64_t cash = 0;
    std::int64_t frozen_cash = 0;
    std::int64_t inventory = 0;
    std::int64_t frozen_inventory = 0;
    HoldingValue value;
};

struct PortfolioModel {
    std::vector<HoldingRowModel> rows;  // cash asset first, then by id; those that fit
    std::size_t hidden = 0;             // holdings that did not fit, still in the total
    HoldingValue total;                 // absent parts when any holding's part is absent
    std::optional<std::chrono::steady_clock::duration> stale;
    std::optional<std::chrono::steady_clock::duration> observer_lost;
};

// `room` is the table's body rows: the total always shows, and when the holdings do not
// all fit, the last row that fits counts those left out.
PortfolioModel portfolio_model(const DashboardData& d, const PanelFocus& focus,
                               std::chrono::steady_clock::time_point now,
                               std::size_t room = std::numeric_limits<std::size_t>::max());
void draw_portfolio(term::Buffer& buf, term::Rect area, const PortfolioModel& m);
TableView portfolio_table(const PortfolioModel& m);

}  // namespace zx::tui
