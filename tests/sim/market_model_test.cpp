/*
 * Drives the market model step by step with made-up clock values, so no test waits for real time.
 * exchange_spec gives a common market and the arena tests adapt it; run collects the output of
 * consecutive steps. The tests then check the session phases, the repeatability of a seed, the
 * shape of the books, and that counters, fills and portfolios agree with the printed trades. A
 * market's phase offset decides where in its session it stands at time 0, which is how tests reach
 * trading at once.
 */
#include "sim/market_model.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <limits>
#include <map>
#include <numeric>

#include "common/int128.hpp"

namespace zx::sim {
namespace {

TEST(MarketModel, PhasesFollowTheSessionClock) {
    struct Case {
        MarketKind kind;
        std::uint64_t ms;
        std::uint8_t phase;
    };
    // The exchange clock wraps: 180'000 ms gives phase 9 again, as at 0. An arena first boots for
    // 9 s through phases 0, 1 and 2, then runs the same session clock from there, so 39'000
    // matches the exchange's 30'000. After 180 s of session it ends in phase 8 instead of
    // wrapping.
    const Case cases[] = {
        {MarketKind::Exchange, 0, 9},
        {MarketKind::Exchange, 4'999, 9},
        {MarketKind::Exchange, 5'000, 3},
        {MarketKind::Exchange, 20'000, 6},
        {MarketKind::Exchange, 30'000, 4},
        {MarketKind::Exchange, 100'000, 5},
        {MarketKind::Exchange, 110'000, 4},
        {MarketKind::Exchange, 160'000, 6},
        {MarketKind::Exchange, 179'999, 7},
        {MarketKind::Exchange, 180'000, 9},
        {MarketKind::Arena, 0, 0},
        {MarketKind::Arena, 3'000, 1},
        {MarketKind::Arena, 6'000, 2},
        {MarketKind::Arena, 9'000, 9},
        {MarketKind::Arena, 9'000 + 30'000, 4},
        {MarketKind::Arena, 9'000 + 180'000, 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(phase_at(c.kind, c.ms), c.phase) << c.ms;
    }
}

// The kind is left at its default, so arena tests must set it themselves. An offset of 30'000
// starts the market in continuous trading.
MarketSpec exchange_spec(std::uint64_t id, std::uint64_t offset_ms) {
    MarketSpec s;
    s.asset_id = id;
    s.reference_price = 1'000'000;
    s.tick_size = 100;
    s.volatility_ticks = 3;
    s.phase_offset_ms = offset_ms;
    return s;
}

// Runs `steps` steps 100 ms apart and returns everything produced.
std::vector<ModelOutput> run(MarketModel& m, int steps) {
    std::vector<ModelOutput> out(steps);
    // The time stamp grows by just 1 per step from a fixed base, so two runs get identical
    // arguments and can differ only through the seed.
    for (int i = 0; i < steps; ++i)
        m.step(static_cast<std::uint64_t>(i) * 100, 1'700'000'000'000'000'000ull + i, out[i]);
    return out;
}

TEST(MarketModel, TheSeedReplaysTheSameMarket) {
    auto play = [](std::uint64_t seed) {
        MarketModel m(seed);
        m.add(exchange_spec(1, 30'000), 0);
        std::vector<api::BookSnapshot> books;
        for (const auto& o : run(m, 50))
            books.push_back(o.snapshots.at(0));
        return books;
    };
    // Whole snapshots are compared, so any field that depended on something besides the seed and
    // the step arguments would break the replay.
    EXPECT_EQ(play(7), play(7));
    EXPECT_NE(play(7), play(8));
}

TEST(MarketModel, BooksAreOrderedAndCountersAddUpTheTrades) {
    MarketModel m(3);
    // One market trading from the start, one in its suspension, one before its book opens.
    m.add(exchange_spec(1, 30'000), 0);
    // 400 steps cover 0 to 39.9 s. This market starts suspended and trades again from 110'000 ms
    // of its session, 10 s in; the next one reaches trading after 30 s.
    m.add(exchange_spec(2, 100'000), 0);
    m.add(exchange_spec(3, 0), 0);
    std::map<std::uint64_t, std::uint64_t> qty, count;
    std::map<std::uint64_t, u128> amount;
    const auto outs = run(m, 400);
    for (const auto& o : outs) {
        for (const auto& t : o.trades) {
            // Snapshots come in the order the markets were added, so asset id 1 is at index 0.
            // at() throws if one is absent.
            EXPECT_EQ(o.snapshots.at(t.asset_id - 1).session_state, 4) << "trades only in trading";
            qty[t.asset_id] += t.quantity;
            count[t.asset_id] += 1;
            // Widened before the multiplication, so neither the product nor the running sum wraps
            // at 64 bits.
            amount[t.asset_id] += static_cast<u128>(t.price) * t.quantity;
        }
        ASSERT_EQ(o.snapshots.size(), 3u);
        for (const auto& s : o.snapshots) {
            // A hidden book must show zero prices, not the last ones it had.
            if (!book_visible(s.session_state)) {
                EXPECT_EQ(s.bids[0].price, 0u);
                EXPECT_EQ(s.asks[0].price, 0u);
                continue;
            }
            std::size_t bids = 0, asks = 0;
            for (std::size_t i = 0; i < 10; ++i) {
                // Price 0 marks an empty level. Bids cannot have a gap: a filled level after an
                // empty one would have to be below 0.
                if (s.bids[i].price != 0) {
                    ++bids;
                    EXPECT_EQ(s.bids[i].price % 100, 0u);
                    EXPECT_GT(s.bids[i].quantity, 0u);
                    if (i > 0) {
                        EXPECT_LT(s.bids[i].price, s.bids[i - 1].price);
                    }
                }
                if (s.asks[i].price != 0) {
                    ++asks;
                    if (i > 0) {
                        EXPECT_GT(s.asks[i].price, s.asks[i - 1].price);
                    }
                }
            }
            EXPECT_GE(bids, 4u);
            EXPECT_GE(asks, 4u);
            EXPECT_LT(s.bids[0].price, s.asks[0].price);
            // Half of the reference price 1'000'000, with three ticks of 100 allowed beyond it;
            // the ask has the same room above one and a half times the reference.
            EXPECT_GE(s.bids[0].price, 500'000u - 300u);  // drift is pulled back
            EXPECT_LE(s.asks[0].price, 1'500'000u + 300u);
        }
    }
    EXPECT_GT(count[1], 0u);
    EXPECT_GT(count[2], 0u);
    const auto& last = outs.back().snapshots;
    for (const auto& s : last) {
        // The counters run from the start of the market and are split in two halves, so the last
        // snapshot alone must account for the trades of the whole run.
        EXPECT_EQ(s.volume_a + s.volume_b, qty[s.asset_id]);
        EXPECT_EQ(s.trades_a + s.trades_b, count[s.asset_id]);
        EXPECT_EQ(static_cast<u128>(s.amount_a) + s.amount_b, amount[s.asset_id]);
    }
    EXPECT_EQ(last[0].session_state, 4);
    EXPECT_EQ(last[1].session_state, 4) << "back to trading after 10 s";
}

// An arena's market follows the phase its owner sets, for as long as the arena lives: it
// does not close by itself after one session while its arena still says it trades.
TEST(MarketModel, AnArenaMarketFollowsItsArenaAndNeverClosesByItself) {
    MarketModel m(5);
    // The test and the market share this atomic, so a store here takes effect at the next step
    // without touching the model.
    auto phase = std::make_shared<std::atomic<std::uint8_t>>(phase_of_lifecycle("Trade"));
    MarketSpec s = exchange_spec(100'001, 0);
    s.kind = MarketKind::Arena;
    s.arena_phase = phase;
    m.add(s, 0);
    const auto phase_at_ms = [&](std::uint64_t ms) {
        ModelOutput out;
        m.step(ms, ms * 1'000'000, out);
        return out.snapshots.at(0).session_state;
    };
    // The shared phase already says Trade, but during the boot the clock decides.
    EXPECT_EQ(phase_at_ms(1'000), 0) << "still booting";
    EXPECT_EQ(phase_at_ms(20'000), 4);
    phase->store(phase_of_lifecycle("Auction"));
    EXPECT_EQ(phase_at_ms(30'000), 6);
    phase->store(phase_of_lifecycle("Trade"));
    // This is 249'000 ms, 60 s past the point where the clock alone would give phase 8.
    EXPECT_EQ(phase_at_ms(9'000 + 180'000 + 60'000), 4) << "still trading after a session";
}

TEST(MarketModel, ArenaParticipantsTradeWithEachOtherAndHoldingsBalance) {
    MarketModel m(5);
    MarketSpec s = exchange_spec(100'001, 9'000 + 30'000);
    s.kind = MarketKind::Arena;
    s.participants = {11, 12, 13};
    s.initial_cash = 10'000'000'000;
    s.initial_inventory = 100;
    m.add(s, 0);

    // Cash and inventory by user. Later portfolios overwrite earlier ones, so the last state
    // remains.
    std::map<std::uint64_t, std::pair<std::int64_t, std::int64_t>> held;
    std::size_t trades = 0;
    for (const auto& o : run(m, 200)) {
        trades += o.trades.size();
        // Each trade yields two fills in a fixed order, the buyer at 2i and the seller at 2i + 1.
        ASSERT_EQ(o.fills.size(), 2 * o.trades.size());
        for (std::size_t i = 0; i < o.trades.size(); ++i) {
            const auto& buy = o.fills[2 * i];
            const auto& sell = o.fills[2 * i + 1];
            EXPECT_NE(buy.user_id, sell.user_id);
            EXPECT_EQ(buy.side, 0);
            EXPECT_EQ(sell.side, 1);
            EXPECT_EQ((buy.liquidity == 2) + (sell.liquidity == 2), 1) << "one taker";
            EXPECT_EQ(buy.price, o.trades[i].price);
        }
        for (const auto& p : o.portfolios)
            held[p.user_id] = {p.cash, p.inventory};
    }
    ASSERT_GT(trades, 0u);
    std::int64_t cash = 0, inventory = 0;
    // A participant for whom no portfolio came still holds the starting amounts and must be
    // counted with them.
    for (auto user : s.participants) {
        auto [c, i] =
            held.count(user) ? held[user] : std::pair{s.initial_cash, s.initial_inventory};
        cash += c;
        inventory += i;
    }
    // Trades only move cash and units between the three, so the totals stay at 30'000'000'000 and
    // 300.
    EXPECT_EQ(cash, 3 * s.initial_cash);
    EXPECT_EQ(inventory, 3 * s.initial_inventory);
}

TEST(MarketModel, SettlementThatWouldOverflowIsSkippedButThePrintStands) {
    MarketModel m(9);
    MarketSpec s = exchange_spec(100'002, 9'000 + 30'000);
    s.kind = MarketKind::Arena;
    s.participants = {1, 2};
    s.initial_cash = std::numeric_limits<std::int64_t>::max();  // a seller cannot take more
    m.add(s, 0);
    std::size_t trades = 0, fills = 0;
    for (const auto& o : run(m, 100)) {
        trades += o.trades.size();
        fills += o.fills.size();
    }
    EXPECT_GT(trades, 0u);
    // No fill may appear for a trade that could not be settled, while the trade itself is still
    // published.
    EXPECT_EQ(fills, 0u);
}

TEST(MarketModel, RemovedMarketsStopAndKnownIdsAreNotAddedTwice) {
    MarketModel m(1);
    m.add(exchange_spec(1, 0), 0);
    m.add(exchange_spec(1, 0), 0);
    m.add(exchange_spec(2, 0), 0);
    // Three adds with two distinct ids leave two markets; the repeated id is ignored without an
    // error.
    EXPECT_EQ(m.size(), 2u);
    m.remove(1);
    ModelOutput o;
    m.step(0, 0, o);
    ASSERT_EQ(o.snapshots.size(), 1u);
    EXPECT_EQ(o.snapshots[0].asset_id, 2u);
}

}  // namespace
}  // namespace zx::sim
