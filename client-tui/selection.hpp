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

// Picks the first row of each list that shows and has no selection yet (see ListSelection).
void settle_selections(DashboardView& view, const DashboardData& d);

// What a screen's target names right now: an asset, and the arena it belongs to.
struct Resolved {
    std::optional<std::uint64_t> asset;
    std::optional<std::uint64_t> arena;
};
Resolved resolve(Target t, const DashboardView& view, const DashboardData& d);

}  // namespace zx::tui
