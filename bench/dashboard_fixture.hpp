#pragma once
// A busy dashboard at 200 x 50 for the frame benchmarks, with the state changes they script.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "client-tui/app.hpp"
#include "client-tui/data/dashboard_state.hpp"
#include "term/rect.hpp"

namespace bench {

using namespace zx::tui;

inline constexpr term::Rect kScreen{0, 0, 200, 50};
inline constexpr std::uint64_t kAssets = 30;
inline constexpr std::uint64_t kDetailAsset = 3;
inline constexpr std::uint64_t kBankAsset = 1000;
// The asset list row the one-row scenario changes: no holding, so no other panel follows it.
inline constexpr std::uint64_t kQuietAsset = 13;

inline BookRecord book_of(std::uint64_t asset, std::uint64_t mid, std::uint64_t seed) {
    BookRecord b;
    b.asset_id = asset;
    for (std::uint64_t i = 0; i < 10; ++i) {
        b.bids[i] = {mid - 50 - 100 * i, 10 + (seed * 7 + i * 13) % 400};
        b.asks[i] = {mid + 50 + 100 * i, 10 + (seed * 11 + i * 17) % 400};
    }
    b.best_bid = b.bids[0].price;
    b.best_ask = b.asks[0].price;
    b.volume_a = 10'000 + seed * 377;
    b.volume_b = 9'000 + seed * 211;
    b.volume = b.volume_a + b.volume_b;
    b.amount = b.volume * mid;
    b.trades_a = 300 + seed * 3;
    b.trades_b = 280 + seed * 5;
    b.session_state = 4;
    return b;
}

inline std::uint64_t mid_of(std::uint64_t asset) {
    return 500'000 + asset * 37'300;
}

// Thirty markets (or `assets`) with books and reference data, holdings in every third, a
// bank account, a full fill tape and event log, two arenas; on `screen`.
inline App dashboard(Screen screen, std::uint64_t assets = kAssets) {
    App app;
    app.view.screen = screen;
    app.view.detail_id = kDetailAsset;
    app.status_label = "alice";
    app.view.market.choose(3);
    app.hub = std::make_shared<DashboardState>();
    const auto lock = app.hub->write_lock();
    DashboardData& d = app.hub->data();
    d.market_connected = true;
    d.bank_asset_id = kBankAsset;
    d.asset_names[kBankAsset] = "BANK";
    d.portfolio_assets.insert(kBankAsset);
    d.portfolios[kBankAsset] = {kBankAsset, 25'000'000'000, 0, 1'500'000, 0, 25'000'000'000, 0};
    for (std::uint64_t a = 1; a <= assets; ++a) {
        d.books[a] = book_of(a, mid_of(a), a);
        d.asset_names[a] = "SYM" + std::to_string(a);
        d.asset_titles[a] = "Simulated company " + std::to_string(a);
        d.asset_details[a] = "Equity, continuous trading";
        zx::api::AssetSpec& spec = d.asset_info[a];
        spec.market_structure = {100, 10'000};
        spec.fees.maker = {2, zx::api::FeeDirection::Rebate};
        spec.fees.taker = {5, zx::api::FeeDirection::Pay};
        spec.risk.max_order_qty = 1000;
        spec.risk.reference_price = mid_of(a) - 1'000 + (a % 5) * 700;
        d.portfolio_assets.insert(a);
        const std::int64_t held = a % 3 == 0 ? static_cast<std::int64_t>(a * 10) : 0;
        d.portfolios[a] = {a, 0, held, 0, 0, 0, held};
    }
    for (std::uint64_t i = 0; i < kFillCapacity; ++i)
        d.fills.push_back({7, 1 + (i % 5) * 3, static_cast<std::uint8_t>(i % 2),
                           static_cast<std::uint8_t>(i % 3 == 0), 1 + i % 20,
                           mid_of(1 + (i % 5) * 3) + (i % 7) * 100,
                           1'700'000'000'000'000'000 + i * 1'000'000'000, 0});
    const auto t0 = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    for (std::uint64_t i = 0; i < 60; ++i)
        d.event_log.push_back({i % 4 == 0 ? "Relay reconnected after 2 s" : "Book snapshot applied",
                               t0 + std::chrono::seconds(i), static_cast<LogLevel>(i % 3)});
    for (std::uint64_t a = 0; a < 2; ++a) {
        d.arenas.push_back({"Trading", "INV-" + std::to_string(40 + a),
                            "Arena " + std::to_string(a), 500 + a, kArenaAssetIdMin + 1 + a, 12,
                            a == 0});
        d.books[kArenaAssetIdMin + 1 + a] = book_of(kArenaAssetIdMin + 1 + a, 990'000, 50 + a);
    }
    revalue_holdings(d);
    return app;
}

// The chart benchmarks' history length.
inline constexpr std::size_t kChartBenchPoints = 20000;

// A chart history of the detail asset at zoom ALL: `samples` mids, 50 ms apart, ending now
// and drifting around the book's mid, as the aggregator records them. The whole-history
// window spans minutes, so the microseconds between two frames move no dot.
inline void fill_history(App& app, std::size_t samples) {
    const auto lock = app.hub->write_lock();
    DashboardData& d = app.hub->data();
    const auto origin = std::chrono::steady_clock::now() - std::chrono::milliseconds(50 * samples);
    d.price_history = PriceHistories(origin);
    const double mid = static_cast<double>(mid_of(kDetailAsset)) / 10000.0;
    for (std::size_t i = 0; i < samples; ++i) {
        const double x = static_cast<double>(i);
        d.price_history.record(kDetailAsset,
                               mid + 0.8 * std::sin(x / 700.0) - 0.8 * std::sin(x / 50.0) * 0.1,
                               origin + std::chrono::milliseconds(50 * i));
    }
    app.view.chart_zoom.all({kDetailAsset, 0});
}

// A new snapshot of kQuietAsset: the quote moves a tick, volume and trades grow.
inline void tick_quiet_asset(App& app, std::uint64_t step) {
    const auto lock = app.hub->write_lock();
    BookRecord& b = app.hub->data().books[kQuietAsset];
    b = book_of(kQuietAsset, mid_of(kQuietAsset) + 100 * (step % 2 + 1), kQuietAsset);
    b.volume += 17 * step;
    b.trades_a += step;
    revalue_holding(app.hub->data(), kQuietAsset);  // as the aggregator does with a book
}

// A new snapshot of the detail asset with the same best prices: every level's
// quantity changes and the deeper ask levels move.
inline void churn_detail_book(App& app, std::uint64_t step) {
    const auto lock = app.hub->write_lock();
    BookRecord& b = app.hub->data().books[kDetailAsset];
    const BookRecord fresh = book_of(kDetailAsset, mid_of(kDetailAsset), kDetailAsset + step);
    for (std::size_t i = 0; i < 10; ++i) {
        b.bids[i].quantity = fresh.bids[i].quantity;
        b.asks[i].quantity = fresh.asks[i].quantity;
        if (i >= 5) b.asks[i].price = fresh.asks[i].price + 100 * (step % 2 + 1);
    }
    revalue_holding(app.hub->data(), kDetailAsset);
}

}  // namespace bench
