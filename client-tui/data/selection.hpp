#pragma once
// Lookups shared by the frame, the key handler and the kill switch.

#include <cstdint>
#include <optional>
#include <vector>

#include "client-tui/data/dashboard_state.hpp"

namespace zx::tui {

// Ids of the exchange assets with a book, ascending, without arena markets:
// the rows of the asset list and what the market selection indexes.
std::vector<std::uint64_t> market_list_order(const DashboardData& d);

// The first arena with this id.
const ArenaRow* find_arena(const DashboardData& d, std::uint64_t arena_id);

}  // namespace zx::tui
