#pragma once
// Fill tape: the user's own fills, newest first, or public trades when there are none.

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

enum class TapeSource : std::uint8_t { Maker, Taker, Trade };

struct TapeRow {
    std::uint64_t ts_ns = 0;
    std::string symbol;
    bool buy = false;
    std::uint64_t quantity = 0;
    std::uint64_t price = 0;
    TapeSource source = TapeSource::Trade;
};

struct FillTapeModel {
    bool focused = false;       // one asset's tape: its symbol goes first when room is short
    std::vector<TapeRow> rows;  // newest first, at most a panel's worth
    // Own fills may be missing while the observer stream is down.
    std::optional<std::chrono::steady_clock::duration> observer_lost;
};

FillTapeModel fill_tape_model(const DashboardData& d, const PanelFocus& focus, std::size_t room);
void draw_fill_tape(term::Buffer& buf, term::Rect area, const FillTapeModel& m);
TableView tape_table(const FillTapeModel& m);

// The asset's symbol cut to its first 4 bytes on a character boundary, or "#{id}".
std::string tape_symbol(const DashboardData& data, std::uint64_t asset_id);

// "HH:MM:SS" of a feed time (nanoseconds since 1970) in the fixed UTC+8 zone of the tape.
std::string tape_time_of_day(std::uint64_t ts_ns);

}  // namespace zx::tui
