/*
 * Answers questions about the dashboard data by reading it, without changing or caching anything.
 * The market functions share one rule for what the list holds: assets with a book, below
 * kArenaAssetIdMin, that no arena names as its market. They lean on the books being ordered by id.
 * Callers must keep the data from changing during a call and while they use a returned pointer or
 * reference.
 */
#include "client-tui/data/lookups.hpp"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

namespace zx::tui {

namespace {

bool is_arena_market(const DashboardData& d, std::uint64_t id) {
    return std::any_of(d.arenas.begin(), d.arenas.end(),
                       [&](const ArenaRow& a) { return a.market_asset_id == id; });
}

}  // namespace

std::optional<std::uint64_t> first_market(const DashboardData& d) {
    for (const auto& [id, book] : d.books) {
        // Ids ascend, so the first one at the limit ends the search.
        if (id >= kArenaAssetIdMin) break;
        if (!is_arena_market(d, id)) return id;
    }
    return std::nullopt;
}

std::vector<std::uint64_t> market_list_order(const DashboardData& d) {
    std::vector<std::uint64_t> ids;
    ids.reserve(d.books.size());
    for (const auto& [id, book] : d.books) {
        if (id >= kArenaAssetIdMin) continue;
        if (!is_arena_market(d, id)) ids.push_back(id);
    }
    return ids;  // std::map keeps them ascending
}

bool in_market_list(const DashboardData& d, std::uint64_t id) {
    // The arena scan is linear, so it comes last and runs only for ids that have a book.
    return id < kArenaAssetIdMin && d.books.contains(id) && !is_arena_market(d, id);
}

std::optional<std::uint64_t> step_market(const DashboardData& d,
                                         std::optional<std::uint64_t> current, bool down) {
    // With books 3, 5 and 9, where 5 is an arena's market, down from 3 gives 9, up from 9 gives 3,
    // and down from 9 stays at 9. From 5 either direction gives 3, the first row.
    if (!current || !in_market_list(d, *current)) return first_market(d);
    auto it = d.books.find(*current);
    if (down) {
        for (auto next = std::next(it); next != d.books.end() && next->first < kArenaAssetIdMin;
             ++next) {
            if (!is_arena_market(d, next->first)) return next->first;
        }
        return *current;
    }
    // Going up needs no limit check: every id before a listed one is smaller still.
    while (it != d.books.begin()) {
        --it;
        if (!is_arena_market(d, it->first)) return it->first;
    }
    return *current;
}

const ArenaRow* find_arena(const DashboardData& d, std::uint64_t arena_id) {
    for (const auto& a : d.arenas) {
        if (a.arena_id == arena_id) return &a;
    }
    return nullptr;
}

const std::vector<ParticipantLabel>& participant_order(const DashboardData& d,
                                                       std::uint64_t arena_id) {
    // Static, so that the reference returned for an unknown arena stays valid after the call.
    static const std::vector<ParticipantLabel> none;
    const auto it = d.arena_labels.find(arena_id);
    return it != d.arena_labels.end() ? it->second : none;
}

std::string asset_symbol(const DashboardData& d, std::uint64_t id) {
    const auto it = d.asset_names.find(id);
    return it != d.asset_names.end() ? it->second : fmt::format("#{}", id);
}

std::string arena_display_name(const DashboardData& d, const ArenaRow& a) {
    if (a.name && !a.name->empty()) return *a.name;
    return asset_symbol(d, a.market_asset_id);
}

std::optional<std::chrono::steady_clock::duration> market_stale_for(
    const DashboardData& d, std::chrono::steady_clock::time_point now) {
    using Duration = std::chrono::steady_clock::duration;
    const auto age_since = [&](std::chrono::steady_clock::time_point t) {
        // A book may be stamped later than the caller's now; its age is then zero, not negative.
        return std::max(now - t, Duration::zero());
    };
    if (d.market_stale && d.last_book_at) return age_since(*d.last_book_at);
    if (const auto silent = market_silent_at(d); silent && now > *silent) {
        // The fallback is dereferenced even when last_book_at is set, so market_silent_at may give
        // a time only while market_up_since has a value.
        return age_since(d.last_book_at.value_or(*d.market_up_since));
    }
    return std::nullopt;
}

std::optional<std::chrono::steady_clock::duration> observer_lost_for(
    const DashboardData& d, std::chrono::steady_clock::time_point now) {
    if (!d.observer_lost_at) return std::nullopt;
    return std::max(now - *d.observer_lost_at, std::chrono::steady_clock::duration::zero());
}

}  // namespace zx::tui
