/*
 * Keeps the filtered lists and the user's selections in step with the dashboard data, and turns a
 * screen's target into concrete ids. `settle_selections` comes first: it recomputes stale rows,
 * then picks a first row where nothing is settled. `reselect_after_query` and the lookups read
 * those cached rows while a query is active and the data's own order otherwise. All state lives in
 * the `DashboardView` passed in.
 */
#include "client-tui/selection.hpp"

#include <algorithm>
#include <iterator>

#include "client-tui/ui/theme.hpp"

namespace zx::tui {

// With order {7, 3, 9}, down from 3 gives 9 and down from 9 stays at 9. A current of 5 gives 7 in
// either direction.
std::optional<std::uint64_t> step_in(const std::vector<std::uint64_t>& order,
                                     std::optional<std::uint64_t> current, bool down) {
    if (order.empty()) return std::nullopt;
    const auto it = current ? std::find(order.begin(), order.end(), *current) : order.end();
    if (it == order.end()) return order.front();
    if (down) return std::next(it) != order.end() ? *std::next(it) : *it;
    return it != order.begin() ? *std::prev(it) : *it;
}

namespace {

// Works a list's rows out again when the data, its query, its scope or the language (a filter
// reads the names as shown) changed since.
template <typename Compute>
void refresh(ListRows& list, std::uint64_t generation, std::uint64_t scope, Compute compute) {
    // Old rows may stay behind here: `shown()` returns null while the query is inactive, so the
    // lookups pass them over. If the same query returns with nothing else changed, they are still
    // right and get reused.
    if (!list.query.active()) return;
    ListQuery q = list.query;
    // `ListQuery` equality compares `editing` too. Clearing it keeps opening or closing the filter
    // line from forcing a recompute.
    q.editing = false;
    // An empty `generation` equals no number, so the first call with an active query always
    // computes.
    if (list.generation == generation && list.used == q && list.scope == scope &&
        list.language == language()) {
        return;
    }
    list.rows = compute(q);
    list.generation = generation;
    list.used = q;
    list.scope = scope;
    list.language = language();
}

// Without an active query every id passes, so the caller must check that the arena exists, as
// `resolve` does with `find_arena`.
bool arena_listed(const DashboardView& view, std::uint64_t id) {
    return !view.arenas.shown() || view.arenas.lists(id);
}

std::optional<std::uint64_t> first_of(const std::vector<std::uint64_t>& ids) {
    return ids.empty() ? std::nullopt : std::optional(ids.front());
}

}  // namespace

bool market_listed(const DashboardView& view, const DashboardData& d, std::uint64_t id) {
    return view.markets.shown() ? view.markets.lists(id) : in_market_list(d, id);
}

std::optional<std::uint64_t> step_markets(const DashboardView& view, const DashboardData& d,
                                          std::optional<std::uint64_t> current, bool down) {
    if (const auto* shown = view.markets.shown()) return step_in(*shown, current, down);
    return step_market(d, current, down);
}

std::vector<std::uint64_t> arena_ids_shown(const DashboardView& view, const DashboardData& d) {
    if (const auto* shown = view.arenas.shown()) return *shown;
    std::vector<std::uint64_t> ids;
    for (const ArenaRow& a : d.arenas)
        ids.push_back(a.arena_id);
    return ids;
}

// The cached rows belong to one arena, recorded in `scope`. Asked about another, this falls back
// to that arena's unfiltered order rather than return the wrong users.
std::vector<std::uint64_t> participant_ids_shown(const DashboardView& view, const DashboardData& d,
                                                 std::uint64_t arena_id) {
    if (const auto* shown = view.participants.shown(); shown && view.participants.scope == arena_id)
        return *shown;
    std::vector<std::uint64_t> ids;
    for (const ParticipantLabel& p : participant_order(d, arena_id))
        ids.push_back(p.user_id);
    return ids;
}

void settle_selections(DashboardView& view, const DashboardData& d, std::uint64_t generation) {
    // The books are copied once per generation: three letters typed into the filter without a data
    // change recompute the rows three times from one copy. This must precede the markets refresh,
    // which reads the table.
    if (view.markets.query.active() && view.market_table.generation != generation) {
        view.market_table = market_table(d);
        view.market_table.generation = generation;
    }
    refresh(view.markets, generation, 0,
            [&](const ListQuery& q) { return market_rows(view.market_table, q); });
    refresh(view.arenas, generation, 0, [&](const ListQuery& q) { return arena_rows(d, q); });
    // Must follow the arenas refresh, since resolving a selected arena checks it against those
    // rows. Screens whose focus has no arena give scope 0, so an active participant query is
    // worked out again when the arena comes back.
    const std::uint64_t arena = resolve(screen_spec(view.screen).focus, view, d).arena.value_or(0);
    refresh(view.participants, generation, arena,
            [&](const ListQuery& q) { return participant_rows(d, arena, q); });
    // A settled selection is left alone even if its row has gone. An empty list chooses nothing,
    // which leaves the pick to a later call.
    if (!view.market.settled) {
        const auto first = view.markets.shown() ? first_of(*view.markets.shown()) : first_market(d);
        if (first) view.market.choose(*first);
    }
    if (!view.arena.settled) {
        if (const auto first = first_of(arena_ids_shown(view, d))) view.arena.choose(*first);
    }
    // `detail_id` is an arena id only on this screen; on the asset screen the same field holds an
    // asset id.
    if (!view.participant.settled && view.screen == Screen::ArenaDetail) {
        if (const auto first = first_of(participant_ids_shown(view, d, view.detail_id))) {
            view.participant.choose(*first);
        }
    }
}

void reselect_after_query(DashboardView& view, const DashboardData& d) {
    // With ids {4, 8}, a selection of 8 stays and one of 5 moves to 4. An empty list leaves the
    // selection as it was, so a filter that matches nothing does not lose the user's place.
    const auto keep = [](ListSelection& sel, const std::vector<std::uint64_t>& ids) {
        if (ids.empty() || (sel.id && std::find(ids.begin(), ids.end(), *sel.id) != ids.end()))
            return;
        sel.choose(ids.front());
    };
    // The market selection is checked only under an active query, while the arenas are checked
    // against their full list too.
    if (const auto* shown = view.markets.shown()) keep(view.market, *shown);
    keep(view.arena, arena_ids_shown(view, d));
    if (view.screen == Screen::ArenaDetail) {
        keep(view.participant, participant_ids_shown(view, d, view.detail_id));
    }
}

Resolved resolve(Target t, const DashboardView& view, const DashboardData& d) {
    Resolved r;
    switch (t) {
        case Target::None:
            break;
        case Target::SelectedMarket:
            // A market hidden by the filter yields no asset, so the target never names a row the
            // user cannot see.
            if (view.market.id && market_listed(view, d, *view.market.id)) r.asset = view.market.id;
            break;
        case Target::DetailAsset:
            r.asset = view.detail_id;
            break;
        case Target::SelectedArena:
            if (const ArenaRow* a = view.arena.id ? find_arena(d, *view.arena.id) : nullptr;
                a && arena_listed(view, a->arena_id)) {
                r.arena = a->arena_id;
                r.asset = a->market_asset_id;
            }
            break;
        case Target::DetailArena:
            // The arena is set even when the data has no such row; only the asset then stays
            // empty. A selected arena, by contrast, yields both or neither.
            r.arena = view.detail_id;
            if (const ArenaRow* a = find_arena(d, view.detail_id)) r.asset = a->market_asset_id;
            break;
    }
    return r;
}

}  // namespace zx::tui
