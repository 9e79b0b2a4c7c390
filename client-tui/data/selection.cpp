/*
 * Answers questions about a DashboardData snapshot without changing it. List rows are addressed by
 * position, so the index in a view has meaning only against the same data it is looked up in;
 * resolve() turns such an index into ids. A missing entry gives an empty optional, a null pointer
 * or a fallback value instead of an error.
 */
#include "client-tui/data/selection.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace zx::tui {

std::vector<std::uint64_t> market_list_order(const DashboardData& d) {
    std::vector<std::uint64_t> ids;
    ids.reserve(d.books.size());
    for (const auto& [id, book] : d.books) {
        // Two tests are needed: one drops ids from kArenaAssetIdMin up, the other drops lower ids
        // that an arena uses as its market.
        if (id >= kArenaAssetIdMin) continue;
        const bool arena_market =
            std::any_of(d.arenas.begin(), d.arenas.end(),
                        [&](const ArenaRow& a) { return a.market_asset_id == id; });
        if (!arena_market) ids.push_back(id);
    }
    return ids;  // std::map keeps them ascending
}

// The pointer refers into d.arenas and holds only until that list changes.
const ArenaRow* find_arena(const DashboardData& d, std::uint64_t arena_id) {
    for (const auto& a : d.arenas) {
        if (a.arena_id == arena_id) return &a;
    }
    return nullptr;
}

const std::vector<ParticipantLabel>& participant_order(const DashboardData& d,
                                                       std::uint64_t arena_id) {
    // The function returns a reference, so the empty answer needs an object that outlives the
    // call.
    static const std::vector<ParticipantLabel> none;
    const auto it = d.arena_labels.find(arena_id);
    return it != d.arena_labels.end() ? it->second : none;
}

std::string asset_symbol(const DashboardData& d, std::uint64_t id) {
    const auto it = d.asset_names.find(id);
    return it != d.asset_names.end() ? it->second : fmt::format("#{}", id);
}

std::optional<std::chrono::steady_clock::duration> market_stale_for(
    const DashboardData& d, std::chrono::steady_clock::time_point now) {
    using Duration = std::chrono::steady_clock::duration;
    const auto age_since = [&](std::chrono::steady_clock::time_point t) {
        // `now` can lie before `t`; the age is then zero, not negative.
        return std::max(now - t, Duration::zero());
    };
    if (d.market_stale && d.last_book_at) return age_since(*d.last_book_at);
    if (const auto silent = market_silent_at(d); silent && now > *silent) {
        return age_since(d.last_book_at.value_or(*d.market_up_since));
    }
    return std::nullopt;
}

std::optional<std::chrono::steady_clock::duration> observer_lost_for(
    const DashboardData& d, std::chrono::steady_clock::time_point now) {
    if (!d.observer_lost_at) return std::nullopt;
    return std::max(now - *d.observer_lost_at, std::chrono::steady_clock::duration::zero());
}

// An index past the end of its list, as after the list shrank, leaves the fields empty.
Resolved resolve(Target t, const DashboardView& view, const DashboardData& d) {
    Resolved r;
    switch (t) {
        case Target::None:
            break;
        case Target::SelectedMarket: {
            const auto order = market_list_order(d);
            if (view.market_selected < order.size()) r.asset = order[view.market_selected];
            break;
        }
        case Target::DetailAsset:
            r.asset = view.detail_id;
            break;
        case Target::SelectedArena:
            if (view.arena_selected < d.arenas.size()) {
                r.arena = d.arenas[view.arena_selected].arena_id;
                r.asset = d.arenas[view.arena_selected].market_asset_id;
            }
            break;
        case Target::DetailArena:
            // The arena is set even if the list does not hold it; only the asset then stays empty.
            r.arena = view.detail_id;
            if (const ArenaRow* a = find_arena(d, view.detail_id)) r.asset = a->market_asset_id;
            break;
    }
    return r;
}

}  // namespace zx::tui
