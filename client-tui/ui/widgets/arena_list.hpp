#pragma once
// Arena list: the user's arenas with phase, members, best prices and invite code.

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
#include "client-tui/ui/widgets/asset_list.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

// An arena market's best prices; all absent without a market record.
struct ArenaQuote {
    std::optional<std::uint64_t> bid;
    std::optional<std::uint64_t> ask;
    std::optional<std::uint64_t> mid;
    std::optional<std::uint64_t> spread;  // 0 for a crossed book
};
ArenaQuote arena_quote(const DashboardData& data, std::uint64_t asset_id);

// The arena service's phase name as a label and colour; "?" for any other text.
PhaseCell phase_cell(std::string_view phase_text);

struct ArenaRowModel {
    std::uint64_t arena_id = 0;
    std::string symbol;
    std::string name;
    std::string phase_text;
    std::string invite_code;
    bool is_owner = false;
    std::uint64_t traders_known = 0;  // trader participants with figures (never the generator)
    std::uint64_t num_traders = 0;
    ArenaQuote quote;
    std::optional<std::int64_t> pnl;  // the user's own, none without figures
};

// Its `sort` is a ArenaSort.
struct ArenaListModel : ListPanelState {
    bool compact = false;
    std::vector<ArenaRowModel> rows;  // only the rows that show
};

// The rows that fit `room` lines, in the order and under the filter of `list` (none: the
// arena service's order).
ArenaListModel arena_list_model(const DashboardData& d, const PanelFocus& focus, bool compact,
                                std::size_t room, std::chrono::steady_clock::time_point now,
                                const ListRows* list = nullptr);
// The table column an ArenaSort orders by; none when that form lacks it.
std::optional<std::size_t> arena_sort_column(std::uint8_t sort, bool compact);
void draw_arena_list(term::Buffer& buf, term::Rect area, const ArenaListModel& m);
TableView arena_table(const ArenaListModel& m);

}  // namespace zx::tui
