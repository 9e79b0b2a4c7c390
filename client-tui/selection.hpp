#pragma once
// What the user's selections and the screen's targets name in the dashboard data: the main
// thread's view read against what the lists hold now.

#include <cstdint>
#include <optional>
#include <vector>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/data/lookups.hpp"
#include "client-tui/view.hpp"

namespace zx::tui {

// The item next to `current` in `order` (down: the following one), staying at the ends; the
// first item when `current` is none or not in the list; none for an empty list.
std::optional<std::uint64_t> step_in(const std::vector<std::uint64_t>& order,
                                     std::optional<std::uint64_t> current, bool down);

// Brings each list's filtered and sorted rows up to date with the data (`generation` is its
// change counter) and the query, then picks the first row of each list that shows and has no
// selection yet (see ListSelection).
void settle_selections(DashboardView& view, const DashboardData& d, std::uint64_t generation);

// After the user changed a list's query: a selection the list no longer shows moves to its
// first row. The lists are up to date (settle_selections).
void reselect_after_query(DashboardView& view, const DashboardData& d);

// Whether an asset is a row of the market list as the user narrowed it.
bool market_listed(const DashboardView& view, const DashboardData& d, std::uint64_t id);
// The market row next to `current` in the order shown (see step_in).
std::optional<std::uint64_t> step_markets(const DashboardView& view, const DashboardData& d,
                                          std::optional<std::uint64_t> current, bool down);
// The arena ids and the open arena's participant ids in the order shown.
std::vector<std::uint64_t> arena_ids_shown(const DashboardView& view, const DashboardData& d);
std::vector<std::uint64_t> participant_ids_shown(const DashboardView& view, const DashboardData& d,
                                                 std::uint64_t arena_id);

// What a screen's target names right now: an asset, and the arena it belongs to.
struct Resolved {
    std::optional<std::uint64_t> asset;
    std::optional<std::uint64_t> arena;
};
Resolved resolve(Target t, const DashboardView& view, const DashboardData& d);

}  // namespace zx::tui
