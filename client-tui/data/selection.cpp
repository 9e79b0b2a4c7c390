#include "client-tui/data/selection.hpp"

#include <algorithm>

namespace zx::tui {

std::vector<std::uint64_t> market_list_order(const DashboardData& d) {
    std::vector<std::uint64_t> ids;
    ids.reserve(d.books.size());
    for (const auto& [id, book] : d.books) {
        if (id >= kArenaAssetIdMin) continue;
        const bool arena_market =
            std::any_of(d.arenas.begin(), d.arenas.end(),
                        [&](const ArenaRow& a) { return a.market_asset_id == id; });
        if (!arena_market) ids.push_back(id);
    }
    return ids;  // std::map keeps them ascending
}

const ArenaRow* find_arena(const DashboardData& d, std::uint64_t arena_id) {
    for (const auto& a : d.arenas) {
        if (a.arena_id == arena_id) return &a;
    }
    return nullptr;
}

}  // namespace zx::tui
