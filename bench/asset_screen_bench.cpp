// Drawing the asset detail screen at 200 x 50 with a full 20,000-sample price history.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>

#include "client-tui/app.hpp"
#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/ui/frame.hpp"
#include "term/buffer.hpp"

namespace {

using namespace zx::tui;

// Times draw_frame on the asset detail screen for one asset whose book, reference data, holding
// and price history are filled in beforehand. asset_screen builds that App before the clocks
// start, so the loop covers only resetting one reused buffer and drawing into it. Thread CPU time
// and wall time are read around the whole loop, then divided by the frame count and the frame
// budget.
constexpr std::uint64_t kAsset = 7;
constexpr double kFrameBudgetSeconds = 0.016;

App asset_screen(std::uint8_t zoom) {
    App app;
    app.screen = kAssetDetail;
    app.detail_id = kAsset;
    app.status_label = "alice";
    app.hub = std::make_shared<DashboardState>();
    {
        // The inner block releases this lock before the history lock is taken, so the two are not
        // held together.
        const auto lock = app.hub->write_lock();
        DashboardData& d = app.hub->data();
        BookRecord book;
        book.asset_id = kAsset;
        for (std::uint64_t i = 0; i < 10; ++i) {
            // Level 0 must be the best price, as it is copied to best_bid below; level 9 is
            // 999'100.
            book.bids[i] = {1'000'000 - 100 * i, 10 + 7 * i};
            book.asks[i] = {1'000'100 + 100 * i, 12 + 5 * i};
        }
        book.best_bid = book.bids[0].price;
        book.best_ask = book.asks[0].price;
        book.session_state = 4;
        book.volume = 123'456;
        book.amount = 98'765'432'100;
        d.books[kAsset] = book;
        d.asset_names[kAsset] = "ACME";
        d.asset_titles[kAsset] = "Acme Corporation";
        d.asset_details[kAsset] = "Benchmark asset";
        zx::api::AssetSpec& spec = d.asset_info[kAsset];
        spec.market_structure = {100, 10'000};
        spec.fees.maker = {2, zx::api::FeeDirection::Rebate};
        spec.fees.taker = {5, zx::api::FeeDirection::Pay};
        spec.risk.max_order_qty = 1000;
        spec.risk.reference_price = 990'000;
        d.portfolio_assets.insert(kAsset);
        d.portfolios[kAsset] = PortfolioRow{kAsset, 1'000'000'000, 500, 0, 0, 1'000'000'000, 500};
    }
    // 20,000 samples 50 ms apart, ending now.
    const auto now = std::chrono::steady_clock::now();
    const auto lock = app.hub->history_lock();
    PriceHistory& h = app.hub->price_histories()[{kAsset, 0}];
    // 50 ms times 20,000 samples puts the origin 1,000 s back; the last sample lands at 999,950
    // ms, 50 ms before now.
    h.origin = now - std::chrono::milliseconds(50 * kPriceHistoryCapacity);
    h.zoom = zoom;
    // Prices stay between 98 and 102.12: a slow sine plus a sawtooth of up to 0.12 that makes
    // neighbouring samples differ.
    for (std::size_t i = 0; i < kPriceHistoryCapacity; ++i)
        h.push(50.0 * static_cast<double>(i),
               100.0 + 2.0 * std::sin(static_cast<double>(i) / 700.0) + 0.01 * (i % 13));
    return app;
}

double thread_cpu_seconds() {
    // This clock advances only while the calling thread runs, so it must be read on the thread
    // that draws.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Arg: the zoom level (0 plots every sample; 4 is the one-minute default).
void BM_AssetScreenFrame(benchmark::State& state) {
    App app = asset_screen(static_cast<std::uint8_t>(state.range(0)));
    term::Buffer buf(term::Rect{0, 0, 200, 50});
    const double cpu_start = thread_cpu_seconds();
    const auto wall_start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        buf.reset();
        draw_frame(buf, app);
        benchmark::ClobberMemory();
    }
    const double frames = static_cast<double>(state.iterations());
    const double cpu = thread_cpu_seconds() - cpu_start;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    // Time per frame as a share of the 16 ms frame budget. On a busy machine the
    // wall figure includes time spent waiting for a core.
    state.counters["budget_cpu"] = cpu / frames / kFrameBudgetSeconds;
    // A frame taking 0.8 ms gives 0.8 / 16 = 0.05; above 1 the average frame overruns the budget.
    state.counters["budget_wall"] = wall / frames / kFrameBudgetSeconds;
}
BENCHMARK(BM_AssetScreenFrame)->Arg(0)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
