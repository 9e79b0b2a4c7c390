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
// the rows of the asset list and what the market selection indexes.
std::vector<std::uint64_t> market_list_order(const DashboardData& d);

// The first arena with this id.
const ArenaRow* find_arena(const DashboardData& d, std::uint64_t arena_id);

// The participants of an arena in the order its panel lists them (and the participant
// selection indexes); empty when the arena's list is not known yet.
const std::vector<ParticipantLabel>& participant_order(const DashboardData& d,
                                                       std::uint64_t arena_id);

// An asset's reference symbol, or "#{id}" without one.
std::string asset_symbol(const DashboardData& d, std::uint64_t id);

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
