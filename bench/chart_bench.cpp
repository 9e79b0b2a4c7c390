// The price chart with a 20,000-point history on a plot of about 190 x 24 cells, against one
// summing pass over the same points; and what every market's history costs at 4,000 markets.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

#include "bench/dashboard_fixture.hpp"
#include "bench/paired.hpp"
#include "client-tui/ui/widgets/price_chart.hpp"
#include "term/buffer.hpp"

namespace {

using namespace bench;

// 200 x 28: inside the border and beside the price labels and under the time
// axis, the plot is 24 rows by about 190 columns.
constexpr term::Rect kChartArea{0, 0, 200, 28};

void BM_Chart20kPoints(benchmark::State& st) {
    App app = dashboard(Screen::AssetDetail);
    fill_history(app, kChartBenchPoints);
    std::vector<std::pair<double, double>> points;
    std::chrono::steady_clock::time_point now;
    {
        const auto lock = app.hub->read_lock();
        const PriceHistories& all = app.hub->data().price_history;
        const auto history = all.find(kDetailAsset)->points();
        points.assign(history.begin(), history.end());
        now = all.origin() + std::chrono::milliseconds(50 * kChartBenchPoints);
    }
    PanelFocus focus;
    focus.asset_id = kDetailAsset;
    term::Buffer buf(kChartArea);
    paired(
        st,
        [&] {
            buf.reset();
            now += std::chrono::milliseconds(50);
        },
        [&] {
            double t = 0.0;
            double p = 0.0;
            for (const auto& [time, price] : points) {
                t += time;
                p += price;
            }
            benchmark::DoNotOptimize(t);
            benchmark::DoNotOptimize(p);
        },
        // All 20,000 at zoom ALL: read under the lock as the frame reads it, then drawn.
        [&] {
            ChartModel m;
            {
                const auto lock = app.hub->read_lock();
                m = chart_model(app.hub->data(), focus, true, 0, kChartArea, now);
            }
            draw_price_chart(buf, kChartArea, m);
        });
}
BENCHMARK(BM_Chart20kPoints)->Iterations(2'000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// 4,000 markets, each with a new mid ten times a second for an hour (a random walk with
// flat stretches), one of them on screen: the bytes every history holds, by its own count
// and by the allocator's, against the budget; whether the whole hour is still there; and the
// points the market on screen keeps of its last 15 minutes.
void BM_ChartMemory4000Markets(benchmark::State& st) {
    constexpr std::uint64_t kMarkets = 4000;
    constexpr int kSteps = 10 * 3600;
    constexpr std::uint64_t kWatched = 17;
    for (auto _ : st) {
        const std::size_t heap_before = mallinfo2().uordblks;
        auto watch = std::make_shared<ChartWatch>();
        watch->asset = kWatched;
        const auto origin = std::chrono::steady_clock::now();
        auto histories = std::make_unique<PriceHistories>(origin);
        histories->follow(watch);
        std::vector<double> price(kMarkets, 100.0);
        std::uint64_t rng = 88172645463325252ull;
        for (int step = 0; step < kSteps; ++step) {
            const auto at = origin + std::chrono::milliseconds(100 * step);
            for (std::uint64_t m = 0; m < kMarkets; ++m) {
                rng ^= rng << 13;
                rng ^= rng >> 7;
                rng ^= rng << 17;
                if (rng % 3 == 0) price[m] += (rng >> 8) % 2 ? 0.01 : -0.01;
                histories->record(m + 1, price[m], at);
            }
        }
        const std::size_t heap = mallinfo2().uordblks - heap_before;
        const auto watched = histories->find(kWatched)->points();
        const double end_ms = 100.0 * (kSteps - 1);
        std::size_t recent = 0;
        for (const auto& [t, p] : watched)
            recent += t >= end_ms - kChartDetailMs ? 1 : 0;
        st.counters["counted_mib"] = static_cast<double>(histories->bytes()) / (1 << 20);
        st.counters["heap_mib"] = static_cast<double>(heap) / (1 << 20);
        st.counters["budget_mib"] = static_cast<double>(kChartMemoryBudget) / (1 << 20);
        st.counters["first_point_ms"] = histories->find(1)->points().front().first;
        st.counters["watched_last_15m_points"] = static_cast<double>(recent);
        st.counters["off_screen_points"] = static_cast<double>(histories->find(2)->size());
        benchmark::DoNotOptimize(histories);
    }
}
BENCHMARK(BM_ChartMemory4000Markets)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
