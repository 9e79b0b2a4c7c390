#pragma once
// The simulated markets behind the relay: per asset a seeded random walk of the mid price, a
// ten-level book around it, trade prints and counters, a trading phase that moves on with
// time, and for arena markets the fills and holdings of their participants.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "client-api/feed/records.hpp"

namespace zx::sim {

// Small, fast and the same on every platform, so a seed always replays the same market.
class Rng {
  public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // Uniform in [lo, hi]; lo <= hi.
    std::uint64_t between(std::uint64_t lo, std::uint64_t hi);
    bool chance(std::uint32_t percent) { return between(1, 100) <= percent; }

  private:
    std::uint64_t state_;
};

enum class MarketKind : std::uint8_t { Exchange, Arena };

// The phase code of a market `ms` milliseconds into its life. Exchange markets cycle through
// start, book-only, opening auction, trading, a suspension, trading, closing auction and
// closed; arena markets first pass through boot, bank and settled.
std::uint8_t phase_at(MarketKind kind, std::uint64_t ms);

// The phase code of an arena's lifecycle text ("Trade", "Auction", "BookOnly", "Suspended").
std::uint8_t phase_of_lifecycle(std::string_view lifecycle);

// Phases in which the book is shown, and those in which it moves and trades.
bool book_visible(std::uint8_t phase);
bool book_moves(std::uint8_t phase);
bool trading(std::uint8_t phase);

struct MarketSpec {
    std::uint64_t asset_id = 0;
    MarketKind kind = MarketKind::Exchange;
    std::uint64_t reference_price = 0;  // ten-thousandths; must be at least 20 ticks
    std::uint64_t tick_size = 100;
    std::uint32_t volatility_ticks = 2;
    std::uint64_t phase_offset_ms = 0;  // where in its phase cycle the market starts
    // Arena markets: the users who trade with one another, and what each starts with.
    std::vector<std::uint64_t> participants;
    std::int64_t initial_cash = 0;
    std::int64_t initial_inventory = 0;
    // Arena markets: once open, the phase their arena's owner set (a lifecycle's phase code),
    // for as long as the arena lives.
    std::shared_ptr<const std::atomic<std::uint8_t>> arena_phase;
};

struct ModelOutput {
    std::vector<api::BookSnapshot> snapshots;
    std::vector<api::TradePrint> trades;
    std::vector<api::FillReport> fills;
    std::vector<api::PortfolioUpdate> portfolios;
    void clear();
};

class MarketModel {
  public:
    explicit MarketModel(std::uint64_t seed) : rng_(seed) {}

    // A market already present is left as it is. `now_ms` is the model's clock at creation.
    void add(const MarketSpec& spec, std::uint64_t now_ms);
    void remove(std::uint64_t asset_id);
    std::size_t size() const { return markets_.size(); }

    // Moves every market to `now_ms` (model clock, milliseconds) and appends a snapshot of
    // each book and what traded; `now_ns` stamps the records (wall clock).
    void step(std::uint64_t now_ms, std::uint64_t now_ns, ModelOutput& out);

  private:
    struct Holding {
        std::uint64_t user_id = 0;
        std::int64_t cash = 0;
        std::int64_t inventory = 0;
    };
    struct Market {
        MarketSpec spec;
        std::uint64_t created_ms = 0;
        std::uint64_t mid_ticks = 0;
        api::BookSnapshot book;
        std::vector<Holding> holdings;
        std::uint64_t sequence = 0;
    };

    void walk(Market& m);
    void rebuild_book(Market& m);
    void trade(Market& m, std::uint64_t now_ns, ModelOutput& out);
    void settle(Market& m, const api::TradePrint& t, std::uint64_t now_ns, ModelOutput& out);

    Rng rng_;
    std::vector<Market> markets_;
};

}  // namespace zx::sim
