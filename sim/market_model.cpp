/*
 * Each step turns the age of a market into a phase code, and that code decides what happens to its
 * book: it moves and is redrawn, stays frozen, or is emptied. Phase 4 also produces prints, which
 * settle between two holdings when the market has at least two. The draws come from one generator
 * shared by the markets, so the order of markets and of calls is part of what a seed replays, and
 * adding or removing a market shifts the numbers the others get. Results are appended to the
 * caller's output, which has to be cleared between steps. Nothing here takes a lock, so callers
 * must serialise their calls.
 */
#include "sim/market_model.hpp"

#include <algorithm>
#include <limits>

#include "common/int128.hpp"

namespace zx::sim {
namespace {

constexpr std::uint64_t kSecond = 1000;
constexpr std::uint64_t kArenaOpening = 9 * kSecond;
constexpr std::uint64_t kCycle = 180 * kSecond;
// The floor leaves room for the bid side: the best bid is at most 2 ticks below the mid and later
// levels drop by at most 2 each, so a mid of 20 still gives at least nine bid levels above zero.
constexpr std::uint64_t kMinMidTicks = 20;

struct PhaseSpan {
    std::uint64_t until_ms;
    std::uint8_t phase;
};

// One exchange session: start, book-only, opening auction, trading, suspension, trading,
// closing auction, closed.
constexpr PhaseSpan kSession[] = {
    {5 * kSecond, 9},   {20 * kSecond, 3},  {30 * kSecond, 6},  {100 * kSecond, 4},
    {110 * kSecond, 5}, {160 * kSecond, 4}, {170 * kSecond, 6}, {kCycle, 7},
};

// Span ends are exclusive and must stay in ascending order, since the first match wins. For
// example, 200'000 ms wraps to 20'000, which is past the 20-second end of phase 3 and so gives
// phase 6.
std::uint8_t session_phase(std::uint64_t ms) {
    ms %= kCycle;
    for (const auto& span : kSession) {
        if (ms < span.until_ms) return span.phase;
    }
    // The last span ends at kCycle and ms is below it after the modulo, so this return only
    // matters if the table stops covering the whole cycle.
    return 7;
}

// Traded amounts stop at the largest value rather than wrapping.
void add_capped(std::uint64_t& total, u128 amount) {
    constexpr u128 kMax = std::numeric_limits<std::uint64_t>::max();
    // The sum cannot wrap in 128 bits, even for the product of two full 64-bit values added to a
    // full total.
    const u128 sum = static_cast<u128>(total) + amount;
    total = static_cast<std::uint64_t>(std::min(sum, kMax));
}

bool fits_i64(i128 v) {
    return v >= std::numeric_limits<std::int64_t>::min() &&
           v <= std::numeric_limits<std::int64_t>::max();
}

}  // namespace

std::uint64_t Rng::next() {
    // splitmix64
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t Rng::between(std::uint64_t lo, std::uint64_t hi) {
    const std::uint64_t span = hi - lo;
    // For the full range, span + 1 would wrap to zero and the modulo below would divide by zero.
    if (span == std::numeric_limits<std::uint64_t>::max()) return next();
    return lo + next() % (span + 1);
}

// An exchange repeats its session without end, while an arena runs it once, shifted by
// kArenaOpening: 9'000 ms is session time 0, and from 189'000 ms on the result is 8.
std::uint8_t phase_at(MarketKind kind, std::uint64_t ms) {
    if (kind == MarketKind::Exchange) return session_phase(ms);
    if (ms < 3 * kSecond) return 0;    // boot
    if (ms < 6 * kSecond) return 1;    // bank
    if (ms < kArenaOpening) return 2;  // settled
    if (ms - kArenaOpening < kCycle) return session_phase(ms - kArenaOpening);
    return 8;  // shut down after its one session
}

// Text that matches none of the three names, including an empty string, counts as trading.
std::uint8_t phase_of_lifecycle(std::string_view lifecycle) {
    if (lifecycle == "BookOnly") return 3;
    if (lifecycle == "Auction") return 6;
    if (lifecycle == "Suspended") return 5;
    return 4;  // trading
}

bool book_visible(std::uint8_t phase) {
    return phase >= 3 && phase <= 7;
}
// Phases 5 and 7 are visible but missing here, which is what freezes the book in them. Phase 4
// must stay in this set, because trade() relies on a book redrawn in the same step.
bool book_moves(std::uint8_t phase) {
    return phase == 3 || phase == 4 || phase == 6;
}
bool trading(std::uint8_t phase) {
    return phase == 4;
}

void ModelOutput::clear() {
    snapshots.clear();
    trades.clear();
    fills.clear();
    portfolios.clear();
}

void MarketModel::add(const MarketSpec& spec, std::uint64_t now_ms) {
    const bool known = std::any_of(markets_.begin(), markets_.end(), [&](const Market& m) {
        return m.spec.asset_id == spec.asset_id;
    });
    // A zero tick size is refused silently, because prices are divided by it here and again in
    // walk().
    if (known || spec.tick_size == 0) return;
    Market m;
    m.spec = spec;
    m.created_ms = now_ms;
    // The mid is kept in whole ticks, not as a price: a reference of 10'050 with a tick of 100
    // starts at 100 ticks.
    m.mid_ticks = std::max(spec.reference_price / spec.tick_size, kMinMidTicks);
    m.book.asset_id = spec.asset_id;
    for (auto user : spec.participants)
        m.holdings.push_back({user, spec.initial_cash, spec.initial_inventory});
    markets_.push_back(std::move(m));
}

void MarketModel::remove(std::uint64_t asset_id) {
    // Counters, holdings and sequence go with the market, so adding the same id again starts from
    // scratch.
    std::erase_if(markets_, [&](const Market& m) { return m.spec.asset_id == asset_id; });
}

void MarketModel::step(std::uint64_t now_ms, std::uint64_t now_ns, ModelOutput& out) {
    for (auto& m : markets_) {
        // A clock behind the creation time counts as age zero; the unsigned subtraction would
        // otherwise wrap to a huge age.
        const std::uint64_t age = now_ms >= m.created_ms ? now_ms - m.created_ms : 0;
        const std::uint64_t at = age + m.spec.phase_offset_ms;
        // An arena's market follows its arena once open; it does not close on its own.
        const std::uint8_t phase = m.spec.arena_phase && at >= kArenaOpening
                                       ? m.spec.arena_phase->load(std::memory_order_relaxed)
                                       : phase_at(m.spec.kind, at);
        if (book_moves(phase)) {
            walk(m);
            rebuild_book(m);
        } else if (!book_visible(phase)) {
            // Only the price levels are emptied; the volume, trade and amount counters in the book
            // carry on across phases.
            m.book.bids = {};
            m.book.asks = {};
        } else if (m.book.bids[0].price == 0) {
            rebuild_book(m);  // a frozen book that was never drawn
        }
        // Trading comes before the snapshot is copied, so the counters in a snapshot already
        // include the prints of its own step.
        if (trading(phase)) trade(m, now_ns, out);
        m.book.session_state = phase;
        // The number rises on each step, even while the book is frozen or hidden, and the first
        // snapshot carries 1.
        m.book.opaque_0 = ++m.sequence;
        m.book.opaque_16 = now_ns;
        out.snapshots.push_back(m.book);
    }
}

void MarketModel::walk(Market& m) {
    const std::uint64_t v = m.spec.volatility_ticks;
    const std::uint64_t reference =
        std::max(m.spec.reference_price / m.spec.tick_size, kMinMidTicks);
    const std::uint64_t step = rng_.between(0, v);
    bool up = rng_.chance(50);
    // Drift back once the price has wandered far from where it started.
    if (m.mid_ticks > reference + reference / 2) up = false;
    // With a reference of 100 ticks, a mid above 150 must go down and one below 50 must go up. The
    // coin is tossed before these checks, so a forced direction uses as many draws as a free one.
    if (m.mid_ticks < reference / 2) up = true;
    if (up) {
        m.mid_ticks += step;
    } else {
        // The inner minimum prevents unsigned wrap-around and the outer maximum applies the floor:
        // 21 ticks less a step of 3 gives 18, which is raised to 20.
        m.mid_ticks = std::max(m.mid_ticks - std::min(step, m.mid_ticks), kMinMidTicks);
    }
}

void MarketModel::rebuild_book(Market& m) {
    const std::uint64_t tick = m.spec.tick_size;
    // The best bid and ask lie the same distance from the mid, so they cannot cross: a mid of 100
    // gives 99 and 101, or 98 and 102.
    const std::uint64_t half_spread = rng_.between(1, 2);
    // Both sides are emptied first, as the new depth may be smaller than the old one and stale
    // levels would remain behind it.
    m.book.bids = {};
    m.book.asks = {};
    const auto bid_depth = rng_.between(4, 10);
    std::uint64_t at = m.mid_ticks - half_spread;  // mid >= 20 ticks
    for (std::uint64_t i = 0; i < bid_depth && at > 0; ++i) {
        // The first term is at least 1, so a drawn level is not empty. The second grows with
        // depth: the best level holds 1 to 40, the tenth up to 85.
        m.book.bids[i] = {at * tick, rng_.between(1, 40) + i * rng_.between(0, 5)};
        at -= std::min(at, rng_.between(1, 2));
    }
    const auto ask_depth = rng_.between(4, 10);
    at = m.mid_ticks + half_spread;
    for (std::uint64_t i = 0; i < ask_depth; ++i) {
        m.book.asks[i] = {at * tick, rng_.between(1, 40) + i * rng_.between(0, 5)};
        at += rng_.between(1, 2);
    }
}

void MarketModel::trade(Market& m, std::uint64_t now_ns, ModelOutput& out) {
    const auto count = rng_.between(0, 3);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint8_t side = rng_.chance(50) ? 0 : 1;  // aggressor
        const api::BookLevel& level = side == 0 ? m.book.asks[0] : m.book.bids[0];
        // This check also guards the quantity draw below, whose upper bound must not be less than
        // 1.
        if (level.price == 0 || level.quantity == 0) continue;
        const api::TradePrint t{
            .price = level.price,
            .quantity = rng_.between(1, std::min<std::uint64_t>(20, level.quantity)),
            .asset_id = m.spec.asset_id,
            .ts_ns = now_ns,
            .side = side};
        // The price is widened before multiplying, so the product is exact and add_capped() does
        // the limiting.
        const u128 amount = static_cast<u128>(t.price) * t.quantity;
        if (side == 0) {
            add_capped(m.book.volume_a, t.quantity);
            add_capped(m.book.trades_a, 1);
            add_capped(m.book.amount_a, amount);
        } else {
            add_capped(m.book.volume_b, t.quantity);
            add_capped(m.book.trades_b, 1);
            add_capped(m.book.amount_b, amount);
        }
        out.trades.push_back(t);
        // settle() needs two holdings: with fewer, its n - 2 would wrap below zero.
        if (m.holdings.size() >= 2) settle(m, t, now_ns, out);
    }
}

// Two different participants take the trade's two sides; the aggressor is the taker.
void MarketModel::settle(Market& m, const api::TradePrint& t, std::uint64_t now_ns,
                         ModelOutput& out) {
    const std::uint64_t n = m.holdings.size();
    const std::uint64_t b = rng_.between(0, n - 1);
    std::uint64_t s = rng_.between(0, n - 2);
    // Skipping over the buyer's index keeps the two apart without redrawing. With three holdings
    // and b = 1, s is drawn as 0 or 1 and becomes 0 or 2.
    if (s >= b) ++s;
    Holding& buyer = m.holdings[b];
    Holding& seller = m.holdings[s];
    const i128 notional = static_cast<i128>(t.price) * t.quantity;
    const i128 qty = t.quantity;
    const i128 buyer_cash = static_cast<i128>(buyer.cash) - notional;
    const i128 seller_cash = static_cast<i128>(seller.cash) + notional;
    const i128 buyer_inv = static_cast<i128>(buyer.inventory) + qty;
    const i128 seller_inv = static_cast<i128>(seller.inventory) - qty;
    // All four results are checked before one is stored, so a settlement happens whole or not at
    // all. Only the 64-bit range is checked; cash and inventory may go negative.
    if (!fits_i64(buyer_cash) || !fits_i64(seller_cash) || !fits_i64(buyer_inv) ||
        !fits_i64(seller_inv)) {
        return;  // the print stands; these two simply sit it out
    }
    buyer.cash = static_cast<std::int64_t>(buyer_cash);
    seller.cash = static_cast<std::int64_t>(seller_cash);
    buyer.inventory = static_cast<std::int64_t>(buyer_inv);
    seller.inventory = static_cast<std::int64_t>(seller_inv);

    const std::uint8_t taker = 2;
    const std::uint8_t maker = 1;
    // The buyer's records come first. Side 0 marks both a buy fill and a buying aggressor, so
    // comparing the two sides tells taker from maker.
    for (const auto& [who, side] :
         {std::pair{&buyer, std::uint8_t{0}}, std::pair{&seller, std::uint8_t{1}}}) {
        out.fills.push_back(api::FillReport{.user_id = who->user_id,
                                            .asset_id = m.spec.asset_id,
                                            .side = side,
                                            .liquidity = side == t.side ? taker : maker,
                                            .quantity = t.quantity,
                                            .price = t.price,
                                            .ts_ns = now_ns,
                                            .account_slot = 0});
        out.portfolios.push_back(api::PortfolioUpdate{.user_id = who->user_id,
                                                      .asset_id = m.spec.asset_id,
                                                      .cash = who->cash,
                                                      .frozen_cash = 0,
                                                      .inventory = who->inventory,
                                                      .frozen_inventory = 0});
    }
}

}  // namespace zx::sim
