// The price chart with a full 20,000-sample history on a plot of about 190 x 24 cells, against
// one summing pass over the same points.
#include <benchmark/benchmark.h>

#include <chrono>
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
    fill_history(app, kPriceHistoryCapacity);
    std::vector<std::pair<double, double>> points;
    std::chrono::steady_clock::time_point now;
    {
        const auto lock = app.hub->history_lock();
        const PriceHistory& h = app.hub->price_histories().at({kDetailAsset, 0});
        points.assign(h.points.begin(), h.points.end());
        now = h.origin + std::chrono::milliseconds(50 * kPriceHistoryCapacity);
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
        // Samples one more mid (dropping the oldest), plots all 20,000 at zoom ALL.
        [&] { draw_price_chart(buf, kChartArea, *app.hub, focus, true, now); });
}
BENCHMARK(BM_Chart20kPoints)->Iterations(2'000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
