#pragma once
// Lookups of the dashboard data shared by the screens and the workers: which rows the lists
// hold, what things are called, and how old the data is.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client-tui/data/dashboard_state.hpp"

namespace zx::tui {

// Ids of the exchange assets with a book, ascending, without arena markets:
// the rows of the asset list, among which the market selection moves.
std::vector<std::uint64_t> market_list_order(const DashboardData& d);
// Whether an asset is a row of that list.
bool in_market_list(const DashboardData& d, std::uint64_t id);

// The first row of that list, if any.
std::optional<std::uint64_t> first_market(const DashboardData& d);

// The row next to `current` in the market list (down: the following one), staying at the
// ends; the first row when `current` is none or not listed. Found in the books without
// building the list (it is long).
std::optional<std::uint64_t> step_market(const DashboardData& d,
                                         std::optional<std::uint64_t> current, bool down);

// The first arena with this id.
const ArenaRow* find_arena(const DashboardData& d, std::uint64_t arena_id);

// The participants of an arena in the order its panel lists them (and the participant
// selection indexes); empty when the arena's list is not known yet.
const std::vector<ParticipantLabel>& participant_order(const DashboardData& d,
                                                       std::uint64_t arena_id);

// An asset's reference symbol, or "#{id}" without one.
std::string asset_symbol(const DashboardData& d, std::uint64_t id);
// What an arena is called: its own name, or its market's symbol when it has none.
std::string arena_display_name(const DashboardData& d, const ArenaRow& a);

// How old the relay's books are while they have stopped arriving (the link lost, or connected
// but silent for more than kFeedSilentLimit, also before any book); none while they are live.
std::optional<std::chrono::steady_clock::duration> market_stale_for(
    const DashboardData& d, std::chrono::steady_clock::time_point now);

// How long the observer stream has been down: the holdings, fills and order lists it feeds are
// not current; none while it is up.
std::optional<std::chrono::steady_clock::duration> observer_lost_for(
    const DashboardData& d, std::chrono::steady_clock::time_point now);

}  // namespace zx::tui
