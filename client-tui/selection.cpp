#include "client-tui/selection.hpp"

#include <algorithm>
#include <iterator>

namespace zx::tui {

std::optional<std::uint64_t> step_in(const std::vector<std::uint64_t>& order,
                                     std::optional<std::uint64_t> current, bool down) {
    if (order.empty()) return std::nullopt;
    const auto it = current ? std::find(order.begin(), order.end(), *current) : order.end();
    if (it == order.end()) return order.front();
    if (down) return std::next(it) != order.end() ? *std::next(it) : *it;
    return it != order.begin() ? *std::prev(it) : *it;
}

void settle_selections(DashboardView& view, const DashboardData& d) {
    if (!view.market.settled) {
        if (const auto first = first_market(d)) view.market.choose(*first);
    }
    if (!view.arena.settled && !d.arenas.empty()) view.arena.choose(d.arenas.front().arena_id);
    if (!view.participant.settled && view.screen == Screen::ArenaDetail) {
        const auto& order = participant_order(d, view.detail_id);
        if (!order.empty()) view.participant.choose(order.front().user_id);
    }
}

Resolved resolve(Target t, const DashboardView& view, const DashboardData& d) {
    Resolved r;
    switch (t) {
        case Target::None:
            break;
        case Target::SelectedMarket:
            if (view.market.id && in_market_list(d, *view.market.id)) r.asset = view.market.id;
            break;
        case Target::DetailAsset:
            r.asset = view.detail_id;
            break;
        case Target::SelectedArena:
            if (const ArenaRow* a = view.arena.id ? find_arena(d, *view.arena.id) : nullptr) {
                r.arena = a->arena_id;
                r.asset = a->market_asset_id;
            }
            break;
        case Target::DetailArena:
            r.arena = view.detail_id;
            if (const ArenaRow* a = find_arena(d, view.detail_id)) r.asset = a->market_asset_id;
            break;
    }
    return r;
}

}  // namespace zx::tui
