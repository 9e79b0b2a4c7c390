#pragma once
// Asset list: every exchange asset with its prices, volume and trading phase.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/list_query.hpp"
#include "client-tui/ui/panel.hpp"
#include "client-tui/ui/panel_focus.hpp"
#include "client-tui/ui/table_view.hpp"
#include "term/buffer.hpp"
#include "term/color.hpp"

namespace zx::tui {

// One asset's figures as the list shows them; 0 stands for "none" in every price.
struct AssetRowModel {
    std::uint64_t id = 0;
    std::string symbol;
    std::string name;
    std::uint8_t session_state = 0;
    std::uint64_t bid = 0;
    std::uint64_t ask = 0;
    std::uint64_t open = 0;
    std::uint64_t volume = 0;
    std::uint64_t amount = 0;
    std::uint64_t trades = 0;
};

// Its `sort` is a AssetSort.
struct AssetListModel : ListPanelState {
    bool compact = false;
    std::vector<AssetRowModel> rows;  // only the rows that show
    bool arena_runtime = false;       // none to wait for: the runtime has no exchange
};

// The rows that fit `room` lines (the selected one kept in view), in the order and under the
// filter of `list` (none: every market by id); the caller holds the lock.
AssetListModel asset_list_model(const DashboardData& d, const PanelFocus& focus, bool compact,
                                std::size_t room, std::chrono::steady_clock::time_point now,
                                const ListRows* list = nullptr);

// The table column an AssetSort orders by in either form; none when that form lacks it.
std::optional<std::size_t> asset_sort_column(std::uint8_t sort, bool compact);
void draw_asset_list(term::Buffer& buf, term::Rect area, const AssetListModel& m);

// The table the list draws, cells formatted (also what the width tests read).
TableView asset_table(const AssetListModel& m);

// A phase code's text and colour, in the active language and theme.
struct PhaseCell {
    std::string_view text;
    term::Color color;
};
// The runtime lifecycle of a book's phase code (codes 3 to 6 all read as trading).
PhaseCell lifecycle_cell(std::uint8_t code);
// The trading phase within the lifecycle; the dash outside trading.
PhaseCell trading_cell(std::uint8_t code);

}  // namespace zx::tui
