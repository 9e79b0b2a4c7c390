/*
 * Tests the step that moves queued events into the dashboard's state. Events go in through send(),
 * aggregate_once() takes them out and applies them, and the tests then look at the generation
 * counter, the wake-up and the data. The last test runs the real loop on its own thread and times
 * how quickly it ends.
 */
#include "client-tui/data/aggregator.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace zx::tui {
namespace {

using namespace std::chrono_literals;

// The ask is derived from the bid, so two calls with the same arguments give equal records; the
// rows for an unchanged book depend on that.
BookRecord book(std::uint64_t asset, std::uint64_t bid) {
    BookRecord r;
    r.asset_id = asset;
    r.best_bid = bid;
    r.best_ask = bid + 10;
    return r;
}

// A dashboard that already shows one market, one arena and one holding, its link up.
void prepare(DashboardState& s) {
    // Events are applied directly under the write lock instead of being sent, so the channel is
    // still empty when a test sends its own batch.
    auto lock = s.write_lock();
    DashboardData& d = s.data();
    (void)apply_event(d, ev::Book{book(1, 100)});
    (void)apply_event(d, ev::MarketLink{true});
    ArenaRow arena;
    arena.arena_id = 5;
    arena.market_asset_id = 100005;
    (void)apply_event(d, ev::Arenas{{arena}});
    (void)apply_event(d, ev::ArenaDetail{5, {{"Trader 1", 42}}, {}});
    (void)apply_event(d, ev::OwnPortfolio{.asset_id = 1, .cash = 10, .inventory = 2});
}

// The counter, and the event loop's wake-up, move only when a batch changes what a screen
// shows: an idle dashboard draws nothing.
TEST(Aggregator, TheCounterMovesOnlyOnAVisibleChange) {
    // Repeats the values prepare() used, so sending this arena again is no change.
    ArenaRow arena;
    arena.arena_id = 5;
    arena.market_asset_id = 100005;
    const struct {
        const char* name;
        std::vector<DataEvent> batch;
        bool moves;
    } rows[] = {
        {"the same link state", {ev::MarketLink{true}}, false},
        {"the same book again", {ev::Book{book(1, 100)}}, false},
        {"the same arena list and participants",
         {ev::Arenas{{arena}}, ev::ArenaDetail{5, {{"Trader 1", 42}}, {}}},
         false},
        {"the same holding", {ev::OwnPortfolio{.asset_id = 1, .cash = 10, .inventory = 2}}, false},
        {"an unchanged batch of several", {ev::MarketLink{true}, ev::Book{book(1, 100)}}, false},
        {"a new price", {ev::Book{book(1, 101)}}, true},
        {"a new market", {ev::Book{book(2, 100)}}, true},
        {"the link lost", {ev::MarketLink{false}}, true},
        {"a log line", {ev::Log{LogLevel::Info, "x"}}, true},
        {"a status", {ev::Status{"y"}}, true},
        {"an unchanged event, then a change", {ev::MarketLink{true}, ev::Trade{{}}}, true},
    };
    // A new state per row keeps one batch's changes from deciding the next row's result.
    for (const auto& r : rows) {
        DashboardState s;
        prepare(s);
        // Uses up wake-ups left from the setup; otherwise the drain after the batch could report
        // one that the batch did not cause.
        while (s.ui_waker().drain()) {
        }
        const std::uint64_t before = s.generation();
        for (const DataEvent& e : r.batch)
            ASSERT_TRUE(s.send(e));
        // The return value counts events taken, not changes: the batch of two unchanged events
        // must still give 2. A single call has to empty the batch, even with a wait of 0 ms.
        EXPECT_EQ(aggregate_once(s, 0ms), r.batch.size()) << r.name;
        EXPECT_EQ(s.generation() != before, r.moves) << r.name;
        EXPECT_EQ(s.ui_waker().drain(), r.moves) << r.name;
    }
}

// The same book that counts as no change while the link is up must count as one here, because it
// clears the stale mark. Comparing only the book's values would leave the market stale.
TEST(Aggregator, AStaleMarketComesBackWithTheNextBookEvenIfItIsTheSame) {
    DashboardState s;
    prepare(s);
    ASSERT_TRUE(s.send(ev::MarketLink{false}));
    aggregate_once(s, 0ms);
    ASSERT_TRUE(s.data().market_stale);
    const std::uint64_t before = s.generation();
    ASSERT_TRUE(s.send(ev::Book{book(1, 100)}));
    aggregate_once(s, 0ms);
    EXPECT_FALSE(s.data().market_stale);
    EXPECT_NE(s.generation(), before);
}

// Asleep on the events channel, it still ends promptly when stopped.
TEST(Aggregator, AStopEndsTheWaitingThreadPromptly) {
    // Shared ownership, because the thread's lambda holds its own copy of the pointer next to the
    // test's.
    auto state = std::make_shared<DashboardState>();
    auto [stop_tx, stop_rx] = chan::bounded<std::monostate>(1);
    std::thread t(
        [stop = std::move(stop_rx), state]() mutable { run_aggregator(std::move(stop), state); });
    // Gives the thread time to reach its wait, so that the stop arrives while it sleeps.
    std::this_thread::sleep_for(50ms);
    const auto stopped_at = std::chrono::steady_clock::now();
    // No stop message is sent; dropping the only sender is the signal.
    stop_tx.reset();
    t.join();
    // One wait at most, with room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, kAggregatorStopCheck + 900ms);
}

}  // namespace
}  // namespace zx::tui
