/*
 * Turns the events that feeds and handlers queue into the one DashboardData the screens draw from.
 * The constructor sets up the bounded queue; apply_event then takes one event at a time, picks the
 * handler for its type, and reports whether a redraw is worthwhile. Handlers share state, so order
 * matters: a book updates the link's staleness, the price history and the holding values, and
 * participant returns read the mid from the stored books. Order snapshots are sorted before they
 * are stored, because own fills later search them by that order.
 */
#include "client-tui/data/dashboard_state.hpp"

#include <algorithm>
#include <utility>

#include "client-tui/data/quote.hpp"
#include "common/int128.hpp"
#include "common/overloaded.hpp"

namespace zx::tui {

DashboardState::DashboardState() {
    // The default member initializers have already run here, so chart_watch_ is set when the price
    // history starts following it, although it is declared after data_.
    auto [tx, rx] = chan::bounded<DataEvent>(kEventCapacity);
    events_tx_ = std::move(tx);
    events_rx_ = std::move(rx);
    data_.price_history.follow(chart_watch_);
}

BookRecord BookRecord::from_snapshot(const api::BookSnapshot& s) {
    BookRecord r;
    r.bids = s.bids;
    r.asks = s.asks;
    r.asset_id = s.asset_id;
    r.opaque_16 = s.opaque_16;
    r.opaque_0 = s.opaque_0;
    // A zero price marks an empty level and is skipped, so a side priced 0, 101, 100 gives 101. If
    // the whole side is empty the best price stays 0.
    for (const auto& l : s.bids) {
        if (l.price != 0) {
            r.best_bid = l.price;
            break;
        }
    }
    for (const auto& l : s.asks) {
        if (l.price != 0) {
            r.best_ask = l.price;
            break;
        }
    }
    // Unsigned sums wrap by definition; the feed's halves are not trusted to fit.
    r.volume = s.volume_a + s.volume_b;
    r.volume_a = s.volume_a;
    r.volume_b = s.volume_b;
    r.amount = s.amount_a + s.amount_b;
    r.opaque_352 = s.opaque_352;
    r.trades_a = s.trades_a;
    r.trades_b = s.trades_b;
    r.session_state = s.session_state;
    return r;
}

namespace {

template <class T>
void push_bounded(std::deque<T>& ring, T item, std::size_t cap) {
    // Dropping the oldest entry first keeps the ring within cap at every moment. The cap must be
    // at least 1, since with 0 this would pop from an empty deque.
    if (ring.size() >= cap) ring.pop_front();
    ring.push_back(std::move(item));
}

// The pointer goes into d.arenas, so it is good only until that list is replaced.
const ArenaRow* arena_of_market(const DashboardData& d, std::uint64_t asset_id) {
    for (const auto& a : d.arenas) {
        if (a.market_asset_id == asset_id) return &a;
    }
    return nullptr;
}

bool apply_own_portfolio(DashboardData& d, const ev::OwnPortfolio& p) {
    auto it = d.portfolios.find(p.asset_id);
    if (it == d.portfolios.end()) {
        d.portfolios.emplace(p.asset_id,
                             PortfolioRow{p.asset_id, p.cash, p.inventory, p.frozen_cash,
                                          p.frozen_inventory, p.initial_cash, p.initial_inventory});
        return true;
    }
    PortfolioRow& row = it->second;
    const PortfolioRow before = row;
    row.cash = p.cash;
    row.inventory = p.inventory;
    row.frozen_cash = p.frozen_cash;
    row.frozen_inventory = p.frozen_inventory;
    // The initial figures are taken once: later events can set them only while both are still
    // zero, so a baseline of 1000 cash survives an update that suggests 900.
    if (row.initial_cash == 0 && row.initial_inventory == 0) {
        row.initial_cash = p.initial_cash;
        row.initial_inventory = p.initial_inventory;
    }
    // An unchanged row reports false, which lets the caller skip revaluing the holding.
    return row != before;
}

bool apply_participant_fill(DashboardData& d, const FillReport& f) {
    if (d.participants.empty()) return false;
    const ArenaRow* arena = arena_of_market(d, f.asset_id);
    if (!arena) return false;
    const auto it = d.participants.find({arena->arena_id, f.user_id});
    // Fills of participants not listed yet are dropped, not kept for later, so the count starts
    // when the arena detail brings the row.
    if (it == d.participants.end()) return false;
    ++it->second.fill_count;
    return true;
}

bool apply_participant_portfolio(DashboardData& d, const PortfolioUpdate& u) {
    const ArenaRow* arena = arena_of_market(d, u.asset_id);
    if (!arena) return false;
    std::optional<std::uint64_t> mid;
    if (const auto b = d.books.find(u.asset_id); b != d.books.end()) {
        mid = quote_mid(b->second.best_bid, b->second.best_ask);
    }
    const auto it = d.participants.find({arena->arena_id, u.user_id});
    if (it == d.participants.end()) return false;
    ParticipantRow& row = it->second;
    row.cash = u.cash;
    row.inventory = u.inventory;
    // Without a mid the new holdings still count as a change, but no return can be computed, so
    // the history gets no point.
    if (!mid) return true;
    // 128-bit: a price times an inventory can exceed 64 bits on hostile or
    // simply large input, and a wrapped equity would be a plainly wrong return.
    const i128 e0 = static_cast<i128>(row.initial_inventory) * row.initial_price + row.initial_cash;
    if (e0 == 0) return true;
    const i128 e = static_cast<i128>(row.cash) + static_cast<i128>(*mid) * row.inventory;
    // A limit of 0 means no history. This must come before the size test, which would otherwise
    // pop from an empty deque.
    if (row.returns_limit == 0) return true;
    if (row.returns.size() >= row.returns_limit) row.returns.pop_front();
    row.returns.push_back(static_cast<double>(e) / static_cast<double>(e0) - 1.0);
    return true;
}

}  // namespace

namespace {

// Where an order sorts in book order: sells before buys, sells from the lowest price up, buys
// from the highest down.
std::pair<bool, std::uint64_t> book_place(bool buy, std::uint64_t price) {
    // False sorts before true, which puts sells first. Inverting a buy's price reverses its order:
    // sells at 103 and 101 come out as 101, 103, buys at those prices as 103, 101.
    return {buy, buy ? ~price : price};
}
std::pair<bool, std::uint64_t> book_place_of(const OwnOrder& o) {
    return book_place(o.side == 0, o.price);
}

}  // namespace

std::vector<OwnOrder> in_book_order(std::vector<OwnOrder> orders) {
    // Nothing left open rests in the book.
    std::erase_if(orders, [](const OwnOrder& o) { return o.open == 0; });
    // Stable: at one price the oldest first, and orders placed at the same moment as listed.
    std::ranges::stable_sort(orders, [](const OwnOrder& a, const OwnOrder& b) {
        return std::pair(book_place_of(a), a.placed_ns) < std::pair(book_place_of(b), b.placed_ns);
    });
    return orders;
}

bool apply_own_fill_to_orders(MyOrders& mine, const FillReport& fill) {
    // A taker fill met someone else's resting order, never one of these.
    if (!mine.orders || fill.liquidity != 1) return false;
    // The list is kept in book order, so the level is found, not gathered and sorted: a flood
    // of fills against thousands of orders at one price costs a search each.
    std::vector<OwnOrder>& orders = *mine.orders;
    // The binary search relies on the list being sorted by this same key. Lowering open quantities
    // and erasing orders below leave that order intact.
    const auto level =
        std::ranges::equal_range(orders, book_place(fill.side == 0, fill.price), {}, book_place_of);
    if (level.empty()) return false;
    // Oldest first: every order the fill moved past is done, so what leaves is a prefix.
    std::uint64_t left = fill.quantity;
    auto done = level.begin();
    // With open quantities 5, 3 and 4, a fill of 6 empties the first order and leaves 2 in the
    // second; only the first is erased. Quantity beyond the whole level is ignored.
    for (auto o = level.begin(); o != level.end() && left != 0; ++o) {
        const std::uint64_t take = std::min(left, o->open);
        o->open -= take;
        o->filled += take;
        left -= take;
        if (o->open == 0) done = o + 1;
    }
    orders.erase(level.begin(), done);
    return true;
}

std::optional<std::chrono::steady_clock::time_point> market_silent_at(const DashboardData& d) {
    if (!d.market_connected || !d.market_up_since) return std::nullopt;
    // Taking the later moment gives a relay that has just reconnected the full limit again,
    // instead of judging it by a book from before the loss.
    const auto heard =
        d.last_book_at ? std::max(*d.last_book_at, *d.market_up_since) : *d.market_up_since;
    return heard + kFeedSilentLimit;
}

namespace {
std::chrono::steady_clock::time_point steady_now(const DashboardData& d) {
    return d.recorded_time ? d.recorded_time->steady : std::chrono::steady_clock::now();
}
std::chrono::system_clock::time_point wall_now(const DashboardData& d) {
    return d.recorded_time ? d.recorded_time->wall : std::chrono::system_clock::now();
}
}  // namespace

// Handlers move strings and lists out of the event, so the caller must not use its contents
// afterwards.
bool apply_event(DashboardData& data, DataEvent&& e) {
    return std::visit(
        Overloaded{
            [&](ev::Book& b) {
                const auto now = steady_now(data);
                // Must be read before last_book_at is set, as the new time would push the deadline
                // out and hide the silence that this book ends.
                const auto silent_at = market_silent_at(data);
                const bool was_silent = silent_at && now > *silent_at;
                data.last_book_at = now;
                const auto mid = quote_mid(b.record.best_bid, b.record.best_ask);
                data.price_history.record(
                    b.record.asset_id, mid ? std::optional(price_value(*mid)) : std::nullopt, now);
                // The exchange stands first so that it runs every time; behind a true was_silent
                // the short circuit would leave the stale flag set.
                const bool was_stale = std::exchange(data.market_stale, false) || was_silent;
                auto [it, added] = data.books.try_emplace(b.record.asset_id, b.record);
                if (!added) {
                    // An identical book needs no revaluing, but it still calls for a redraw if it
                    // ended a stale or silent spell.
                    if (it->second == b.record) return was_stale;
                    it->second = b.record;
                }
                revalue_holding(data, b.record.asset_id);
                return true;
            },
            [&](ev::OwnFill& f) {
                if (const auto it = data.my_orders.find(f.fill.asset_id);
                    it != data.my_orders.end()) {
                    apply_own_fill_to_orders(it->second, f.fill);
                }
                push_bounded(data.fills, f.fill, kFillCapacity);
                return true;
            },
            [&](ev::Trade& t) {
                push_bounded(data.trades, t.trade, kTradeCapacity);
                return true;
            },
            [&](ev::OwnPortfolio& p) {
                if (!apply_own_portfolio(data, p)) return false;
                revalue_holding(data, p.asset_id);
                return true;
            },
            [&](ev::AssetNames& n) {
                bool changed = false;
                for (auto& [id, name] : n.names) {
                    auto [it, added] = data.asset_names.try_emplace(id, name);
                    if (!added && it->second != name) {
                        it->second = std::move(name);
                        changed = true;
                    }
                    changed = changed || added;
                }
                return changed;
            },
            [&](ev::Arenas& a) {
                if (data.arenas == a.rows) return false;
                data.arenas = std::move(a.rows);
                return true;
            },
            [&](ev::ArenaDetail& a) {
                // The arena thread repeats an arena's list every cycle; the same list changes
                // nothing, and its rows are only those of participants not known yet.
                auto& labels = data.arena_labels[a.arena_id];
                // Compared before the move below empties the incoming labels.
                bool changed = labels != a.labels || !a.rows.empty();
                labels = std::move(a.labels);
                for (auto& row : a.rows) {
                    const std::uint64_t uid = row.user_id;
                    data.participants.insert_or_assign({a.arena_id, uid}, std::move(row));
                }
                return changed;
            },
            [&](ev::Log& l) {
                push_bounded(data.event_log, LogEntry{std::move(l.text), wall_now(data), l.level},
                             kEventLogCapacity);
                // Keeps counting after the ring is full: with 620 lines logged and 500 held, the
                // oldest one held is number 120, counting from 0.
                ++data.event_log_total;
                return true;
            },
            [&](ev::Status& s) {
                data.status =
                    StatusMessage{std::move(s.text), steady_now(data), s.tone, ++data.status_seq};
                // The maximum keeps the mark from going back when an earlier request ends after a
                // later one.
                if (s.kill_done) data.kill_done_seq = std::max(data.kill_done_seq, *s.kill_done);
                return true;
            },
            [&](ev::MarketLink& m) {
                const bool was_connected = data.market_connected;
                const bool was_stale = data.market_stale;
                data.market_connected = m.connected;
                // Before the first book there is nothing to go stale. Reconnecting does not clear
                // the flag; only the next book does.
                if (!m.connected && data.last_book_at) data.market_stale = true;
                // Set only on the change to connected, so a repeated connected event does not
                // restart the silence limit.
                if (!was_connected && m.connected) data.market_up_since = steady_now(data);
                if (!m.connected) data.market_up_since.reset();
                if (was_connected && !m.connected) data.price_history.link_lost();
                return was_connected != data.market_connected || was_stale != data.market_stale;
            },
            [&](ev::ParticipantFill& f) {
                if (f.from_observer && data.market_connected) return false;
                return apply_participant_fill(data, f.fill);
            },
            [&](ev::ParticipantPortfolio& p) {
                if (p.from_observer && data.market_connected) return false;
                return apply_participant_portfolio(data, p.update);
            },
            [&](ev::OrderSnapshot& s) {
                s.orders = in_book_order(std::move(s.orders));
                // Replaces the whole entry, which also clears the error of an earlier failed
                // snapshot.
                data.my_orders[s.asset_id] =
                    MyOrders{std::move(s.orders), s.taken_at, s.taken_wall_ns, std::nullopt};
                return true;
            },
            [&](ev::ObserverLink& o) {
                const auto before =
                    std::pair(data.observer_lost_at.has_value(), data.session_refused);
                if (o.state == ev::ObserverState::Up) {
                    data.observer_lost_at.reset();
                    data.session_refused = false;
                } else {
                    // Repeated losses keep the first time, so the outage is measured from its
                    // start. A refusal likewise outlasts later losses until the stream is up.
                    if (!data.observer_lost_at) data.observer_lost_at = steady_now(data);
                    if (o.state == ev::ObserverState::Refused) data.session_refused = true;
                }
                return before != std::pair(data.observer_lost_at.has_value(), data.session_refused);
            },
            [&](ev::OrderSnapshotFailed& f) {
                // Orders that may have changed unseen are not shown as if they were known.
                MyOrders& mine = data.my_orders[f.asset_id];
                // With no list, later own fills leave this entry alone until a new snapshot
                // arrives.
                mine.orders.reset();
                mine.error = std::move(f.reason);
                return true;
            },
        },
        e);
}

}  // namespace zx::tui
