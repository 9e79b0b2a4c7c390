#pragma once
// Participants: cash, inventory, value, P&L and returns of an arena's members.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/ui/panel.hpp"
#include "client-tui/ui/panel_focus.hpp"
#include "client-tui/ui/table_view.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

// One participant's standing at the market's mid (ten-thousandths). Holdings at a mid
// nobody knows have no value, so value, P&L and return are then absent.
struct ParticipantFigures {
    std::optional<std::int64_t> value;
    std::optional<std::int64_t> pnl;
    std::optional<double> ret;  // 0 when the initial value is 0
    double std = 0.0;           // sample deviation of the returns; 0 with fewer than two
};

ParticipantFigures participant_figures(const ParticipantRow& row, std::optional<std::uint64_t> mid);

// Sample standard deviation; 0 for fewer than two values.
double sample_std(const std::deque<double>& xs);

struct ParticipantRowModel {
    std::uint64_t user_id = 0;
    std::string label;
    bool generator = false;
    bool has_stats = false;  // without: cash and inventory from the arena's list, no figures
    std::int64_t cash = 0;
    std::int64_t inventory = 0;
    ParticipantFigures figures;
    std::uint64_t fill_count = 0;
};

// Its `sort` is a ParticipantSort.
struct ParticipantsModel : ListPanelState {
    std::optional<std::uint64_t> arena_id;
    std::vector<ParticipantRowModel> rows;  // only the rows that show, in list order
};

struct ListRows;

// The rows that fit `room` lines, in the order and under the filter of `list` when it was
// worked out for the focus arena (otherwise the arena's own order).
ParticipantsModel participants_model(const DashboardData& d, const PanelFocus& focus,
                                     std::size_t room, std::chrono::steady_clock::time_point now,
                                     const ListRows* list = nullptr);
// The table column a ParticipantSort orders by; none for the list's own order.
std::optional<std::size_t> participant_sort_column(std::uint8_t sort);
void draw_participants(term::Buffer& buf, term::Rect area, const ParticipantsModel& m);
// A member as the screens name it, in the language in force: the arena's own label, else its
// role ("Trader 3", "Generator"); the user's own credentials are marked " (me)".
std::string participant_text(const ParticipantLabel& who);
TableView participants_table(const ParticipantsModel& m);

}  // namespace zx::tui
