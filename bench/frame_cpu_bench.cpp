// CPU per frame at 200 x 50: building the dashboard, then the terminal's flush (diff, encode,
// write to /dev/null), each against a memcmp of two whole cell buffers.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/dashboard_fixture.hpp"
#include "bench/paired.hpp"
#include "client-tui/keys.hpp"
#include "client-tui/ui/frame.hpp"
#include "term/buffer.hpp"
#include "term/encoder.hpp"

namespace {

using namespace bench;

term::Buffer drawn(App& app) {
    term::Buffer buf(kScreen);
    draw_frame(buf, app);
    return buf;
}

// The floor for comparing two frames: one memcmp over two equal ones.
struct Memcmp {
    term::Buffer a;
    term::Buffer b;
    void operator()() const {
        benchmark::DoNotOptimize(
            std::memcmp(a.cells().data(), b.cells().data(), a.cells().size() * sizeof(term::Cell)));
    }
};

Memcmp memcmp_pair(App& app) {
    term::Buffer a = drawn(app);
    term::Buffer b = a;
    return {std::move(a), std::move(b)};
}

// What the terminal does with a drawn frame: the cells that changed, their
// bytes, one write(2) when there are any.
class Flush {
  public:
    Flush() : fd_(::open("/dev/null", O_WRONLY | O_CLOEXEC)) {}
    ~Flush() { ::close(fd_); }
    Flush(const Flush&) = delete;
    Flush& operator=(const Flush&) = delete;

    void operator()(const term::Buffer& prev, const term::Buffer& next) {
        term::diff(prev, next, updates_);
        out_.clear();
        term::encode_updates(updates_, out_, &next);
        if (!out_.empty()) benchmark::DoNotOptimize(::write(fd_, out_.data(), out_.size()));
    }
    std::size_t cells() const { return updates_.size(); }
    std::size_t bytes() const { return out_.size(); }

  private:
    int fd_;
    std::vector<term::CellUpdate> updates_;
    std::string out_;
};

void BM_Build(benchmark::State& st, Screen screen) {
    App app = dashboard(screen);
    // A full history at zoom ALL: each frame plots all 20,000 samples.
    fill_history(app, kChartBenchPoints);
    const Memcmp base = memcmp_pair(app);
    term::Buffer buf(kScreen);
    paired(
        st, [] {}, base,
        [&] {
            buf.reset();
            draw_frame(buf, app);
        });
}
BENCHMARK_CAPTURE(BM_Build, market, Screen::Market)
    ->Iterations(600)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Build, asset, Screen::AssetDetail)
    ->Iterations(600)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// A long market list costs what a screenful costs: the market screen with 4,000 markets
// against the same screen with 30, built in the same iteration. With `key`, each build
// follows a ↓ that moves the selection, as when a user scrolls the list.
void BM_ManyMarkets(benchmark::State& st, bool key) {
    App few = dashboard(Screen::Market);
    App many = dashboard(Screen::Market, 4000);
    many.view.market.choose(2001);
    term::Buffer buf(kScreen);
    const term::KeyEvent down{.code = term::KeyCode::Down};
    const auto step = [&](App& app) {
        if (key) (void)handle_dashboard_key(app, down);
        buf.reset();
        draw_frame(buf, app);
    };
    paired(
        st, [] {}, [&] { step(few); }, [&] { step(many); });
}
BENCHMARK_CAPTURE(BM_ManyMarkets, build, false)
    ->Iterations(400)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ManyMarkets, key_to_screen, true)
    ->Iterations(400)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// A change of the market list's query at 4,000 markets against 30, key to screen: the rows
// are filtered or sorted again once per change (not per frame), then the frame is drawn.
// filter: the filter line is open on "SYM1"; each step types "1" or takes it back.
// sort: each step moves the sort to the next column ("s": symbol, RET, SPREAD, VOL, ...).
enum class Query { Filter, Sort };
void BM_ManyMarketsQuery(benchmark::State& st, Query query) {
    App few = dashboard(Screen::Market);
    App many = dashboard(Screen::Market, 4000);
    many.view.market.choose(2001);
    term::Buffer buf(kScreen);
    const auto type = [](App& app, std::string_view keys) {
        for (const char c : keys)
            (void)handle_dashboard_key(app, term::KeyEvent{.ch = static_cast<char32_t>(c)});
    };
    for (App* app : {&few, &many}) {
        type(*app, query == Query::Filter ? "/SYM1" : "s");
        buf.reset();
        draw_frame(buf, *app);
    }
    bool back = false;
    const auto step = [&](App& app) {
        if (query == Query::Sort) {
            (void)handle_dashboard_key(app, term::KeyEvent{.ch = U's'});
        } else if (back) {
            (void)handle_dashboard_key(app, term::KeyEvent{.code = term::KeyCode::Backspace});
        } else {
            (void)handle_dashboard_key(app, term::KeyEvent{.ch = U'1'});
        }
        buf.reset();
        draw_frame(buf, app);
    };
    paired(
        st, [&] { back = !back; }, [&] { step(few); }, [&] { step(many); });
}
BENCHMARK_CAPTURE(BM_ManyMarketsQuery, filter_key_to_screen, Query::Filter)
    ->Iterations(400)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ManyMarketsQuery, sort_key_to_screen, Query::Sort)
    ->Iterations(400)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void run_flush(benchmark::State& st, const term::Buffer& prev, const term::Buffer& next,
               const Memcmp& base) {
    Flush flush;
    paired(
        st, [] {}, base, [&] { flush(prev, next); });
    st.counters["cells"] = static_cast<double>(flush.cells());
    st.counters["bytes"] = static_cast<double>(flush.bytes());
}

void BM_FlushUnchanged(benchmark::State& st) {
    App app = dashboard(Screen::Market);
    const Memcmp base = memcmp_pair(app);
    run_flush(st, base.a, base.b, base);
}
BENCHMARK(BM_FlushUnchanged)->Iterations(20'000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_FlushOneRow(benchmark::State& st) {
    App app = dashboard(Screen::Market);
    const Memcmp base = memcmp_pair(app);
    tick_quiet_asset(app, 1);
    run_flush(st, base.a, drawn(app), base);
}
BENCHMARK(BM_FlushOneRow)->Iterations(20'000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Every cell painted, as after a resize or a failed write: the previous frame
// covers no area.
void BM_FlushFullRepaint(benchmark::State& st) {
    App app = dashboard(Screen::Market);
    const Memcmp base = memcmp_pair(app);
    run_flush(st, term::Buffer{}, base.a, base);
}
BENCHMARK(BM_FlushFullRepaint)->Iterations(4'000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
