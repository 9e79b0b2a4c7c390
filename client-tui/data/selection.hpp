#pragma once
// Lookups shared by the frame, the key handler and the kill switch: which rows the lists
// hold, and which asset or arena a screen is about.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/view.hpp"

namespace zx::tui {

// Ids of the exchange assets with a book, ascending, without arena markets:
// the rows of the asset list, among which the market selection moves.
std::vector<std::uint64_t> market_list_order(const DashboardData& d);
// Whether an asset is a row of that list.
bool in_market_list(const DashboardData& d, std::uint64_t id);

// The item next to `current` in `order` (down: the following one), staying at the ends; the
// first item when `current` is none or not in the list; none for an empty list.
std::optional<std::uint64_t> step_in(const std::vector<std::uint64_t>& order,
                                     std::optional<std::uint64_t> current, bool down);

// The same over the market list, found in the books without building the list (it is long).
std::optional<std::uint64_t> step_market(const DashboardData& d,
                                         std::optional<std::uint64_t> current, bool down);

// Picks the first row of each list that shows and has no selection yet (see ListSelection).
void settle_selections(DashboardView& view, const DashboardData& d);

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

// What a screen's target names right now: an asset, and the arena it belongs to.
struct Resolved {
    std::optional<std::uint64_t> asset;
    std::optional<std::uint64_t> arena;
};
Resolved resolve(Target t, const DashboardView& view, const DashboardData& d);

}  // namespace zx::tui
