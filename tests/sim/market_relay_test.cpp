/*
 * Runs a relay on loopback and reads it through the client's own receiver thread and typed queues.
 * The listed books must all arrive first; then an arena market is added to the running relay, and
 * its fill and holdings must follow.
 */
#include "sim/market_relay.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "client-api/feed/relay_receiver.hpp"
#include "sim/asset_catalog.hpp"

namespace zx::sim {
namespace {

using namespace std::chrono_literals;

// The relay as the client sees it: through the client's own receiver.
TEST(MarketRelay, StreamsEveryListedBookAndAddedArenaMarkets) {
    auto relay = MarketRelay::start(RelayConfig{.port = 0, .seed = 4, .snapshot_rate = 50},
                                    exchange_markets(), nullptr);
    ASSERT_TRUE(relay.has_value()) << relay.error().to_string();

    auto store = std::make_shared<api::MarketStore>();
    auto running = std::make_shared<std::atomic<bool>>(true);
    auto [tx, rx] = api::make_relay_queues();
    auto addr = net::resolve("127.0.0.1:" + std::to_string((*relay)->port()));
    auto thread = api::start_relay_receiver(*addr, store, running, std::move(tx));
    ASSERT_TRUE(thread.has_value());

    // A set, because books are sent repeatedly and a second snapshot of an asset must not count as
    // progress.
    std::set<std::uint64_t> seen;
    // One deadline for the whole catalog, not three seconds for each book.
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (seen.size() < exchange_catalog().size()) {
        auto [b, err] = rx.of<api::BookSnapshot>().recv_until(until);
        ASSERT_TRUE(b.has_value()) << "only saw " << seen.size() << " assets";
        const auto snap = b->decode();
        seen.insert(snap.asset_id);
        EXPECT_EQ(snap.session_state, 4) << "listed assets open in continuous trading";
    }

    MarketSpec arena;
    arena.asset_id = 100'001;
    arena.kind = MarketKind::Arena;
    arena.reference_price = 1'000'000;
    arena.phase_offset_ms = 9'000 + 30'000;
    arena.participants = {21, 22};
    arena.initial_cash = 1'000'000'000;
    (*relay)->add_market(arena);
    auto [fill, ferr] = rx.of<api::FillReport>().recv_timeout(5s);
    ASSERT_TRUE(fill.has_value());
    EXPECT_EQ(fill->decode().asset_id, 100'001u);
    auto [held, herr] = rx.of<api::PortfolioUpdate>().recv_timeout(1s);
    ASSERT_TRUE(held.has_value());

    // Cleared before the join: the relay is still streaming, so the receiver thread needs this
    // flag to know it should end.
    running->store(false);
    thread->join();
    (*relay)->stop();
}

}  // namespace
}  // namespace zx::sim
