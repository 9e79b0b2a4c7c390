// Drawing and diffing a full 200 x 50 frame, the work done on every redraw.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "term/buffer.hpp"
#include "term/encoder.hpp"
#include "term/layout.hpp"
#include "term/widgets/block.hpp"
#include "term/widgets/chart.hpp"
#include "term/widgets/paragraph.hpp"
#include "term/widgets/table.hpp"

namespace {

using namespace term;

// Measures the steps of a redraw separately: filling a cell buffer with a dashboard-like frame,
// and diffing two such buffers into cell updates. draw_frame uses fixed content apart from its
// tick, so two frames with the same tick show the same thing and a different tick gives a small,
// known change. The diff benchmarks get their buffers from frame and share the timed loop in
// run_diff, with a plain memcmp for comparison. The chart benchmark stands apart and renders one
// large data set into its own buffer.
constexpr Rect screen{0, 0, 200, 50};
constexpr Color bg = Color::hex(0x1E1E2E);
// A constant named plain fg would hide the fg() function that the drawing code below calls.
constexpr Color fg_c = Color::hex(0xCDD6F4);
constexpr Color accent = Color::hex(0x89B4FA);
constexpr Color gain = Color::hex(0xA6E3A1);
constexpr Color loss = Color::hex(0xF38BA8);

Block panel(const std::string& title) {
    Block b;
    b.borders = true;
    b.border_set = borders::rounded;
    b.style = Style{}.with_fg(fg_c).with_bg(bg);
    b.title = Line(title, Style{}.with_fg(accent).with_mod(mod::bold));
    return b;
}

// A dashboard-like frame: top bar, a 30-row table, a text panel with mixed
// scripts and a second table; `tick` changes the price in one table row.
void draw_frame(Buffer& buf, int tick) {
    // This borderless block covers the whole screen with the base colours, so it has to come
    // before the widgets that draw on top of it.
    Block{false, borders::plain, {}, Style{}.with_fg(fg_c).with_bg(bg), std::nullopt}.render(screen,
                                                                                             buf);
    const auto outer = rows(screen, {Length(1), Min(5)});
    const auto bar = columns(outer[0], {Min(30), Length(55)});
    Paragraph tabs;
    tabs.text = {Line({Span(" 1:OVERVIEW ", Style{}.with_fg(accent).with_mod(mod::reversed)),
                       Span(" "), Span(" 2:MARKET "), Span(" "), Span(" 3:ARENA ")})};
    tabs.render(bar[0], buf);
    Paragraph status;
    status.text = {
        Line("alice ● [L]Lang:EN [T]Theme:Mocha [H]Help [Q]Quit ").aligned(Alignment::Right)};
    status.render(bar[1], buf);

    // The top bar leaves 49 rows, and 60 percent of that is about 29. With border and header taken
    // off, the 30 asset rows do not all fit, so the table also has to cut its list.
    const auto halves = rows(outer[1], {Percentage(60), Percentage(40)});
    Table table;
    table.block = panel(" ASSETS ");
    table.widths = {Length(8), Fill(1),    Fill(1),    Fill(1),
                    Fill(1),   Length(10), Length(12), Length(8)};
    table.header = Row{{Line("ID"), Line("MID"), Line("SPREAD"), Line("OPEN"), Line("RETURN"),
                        Line("BID"), Line("ASK"), Line("PHASE")},
                       Style{}.with_mod(mod::bold)};
    for (int i = 0; i < 30; ++i) {
        // Prices are in hundredths. Row 5 starts at 10000 + 185 = 10185, so going from tick 0 to 1
        // turns MID 101.85 into 101.86, BID 10180 into 10181 and ASK 10190 into 10191: one digit
        // in each of three columns.
        const int price = 10000 + i * 37 + (i == 5 ? tick : 0);
        const Style move = fg(i % 3 == 0 ? loss : gain);
        table.rows.push_back(
            Row{{Line(std::to_string(1000 + i)),
                 Line(std::to_string(price / 100) + "." + std::to_string(price % 100)),
                 Line("0.05"), Line("100.00"), Line("+1.25%", move),
                 Line(std::to_string(price - 5)).aligned(Alignment::Right),
                 Line(std::to_string(price + 5)).aligned(Alignment::Right), Line("OPEN")}});
    }
    table.highlight_symbol = "▶ ";
    table.highlight_style = Style{}.with_mod(mod::reversed);
    TableState state{0, 3};
    table.render(halves[0], buf, state);

    const auto bottom = columns(halves[1], {Percentage(50), Percentage(50)});
    Paragraph log;
    log.block = panel(" EVENT LOG ");
    for (int i = 0; i < 20; ++i)
        log.text.push_back(Line({Span("12:00:0" + std::to_string(i % 10) + " ", fg(accent)),
                                 Span(i % 2 ? "INFO  order book snapshot applied"
                                            : "WARN  市场数据连接已恢复 reconnect")}));
    log.render(bottom[0], buf);

    Table fills;
    fills.block = panel(" FILLS ");
    fills.widths = {Length(10), Fill(1), Fill(1), Fill(1)};
    for (int i = 0; i < 20; ++i)
        fills.rows.push_back(Row{{Line("12:00:" + std::to_string(10 + i)), Line("BUY"),
                                  Line(std::to_string(100 + i)), Line("99.95")}});
    fills.render(bottom[1], buf);
}

Buffer frame(int tick) {
    Buffer buf(screen);
    draw_frame(buf, tick);
    return buf;
}

void BM_DrawFrame(benchmark::State& state) {
    // The buffer is allocated once, outside the loop. What is timed is the reset, building every
    // widget with its strings and rows, and rendering them.
    Buffer buf(screen);
    for (auto _ : state) {
        buf.reset();
        draw_frame(buf, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawFrame);

void run_diff(benchmark::State& state, const Buffer& prev, const Buffer& next) {
    // Kept outside the loop so its storage can be reused from one pass to the next instead of
    // being allocated each time.
    std::vector<CellUpdate> out;
    for (auto _ : state) {
        diff(prev, next, out);
        benchmark::DoNotOptimize(out.data());
    }
    // Read after the loop, so this is the size of the last diff's result, not a sum over the
    // iterations.
    state.counters["cells"] = static_cast<double>(out.size());
}

void BM_DiffIdentical(benchmark::State& state) {
    // Both temporaries live until run_diff returns, so binding them to its reference parameters is
    // valid. They are separate buffers with equal content.
    run_diff(state, frame(0), frame(0));
}
BENCHMARK(BM_DiffIdentical);

void BM_DiffOneRowChanged(benchmark::State& state) {
    const Buffer prev = frame(0);
    const Buffer next = frame(1);
    run_diff(state, prev, next);
    std::string bytes;
    // Encoded once after the timed loop: the byte count shows what the change costs to send and
    // adds nothing to the measured time.
    encode_updates(diff(prev, next), bytes);
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_DiffOneRowChanged);

// After a resize or a clear the previous frame is blank.
void BM_DiffFromBlank(benchmark::State& state) {
    const Buffer next = frame(0);
    // The timed diff starts from a blank buffer of the screen's size, while the byte count below
    // starts from a default-constructed one, so the two counters come from different diffs.
    run_diff(state, Buffer(screen), next);
    std::string bytes;
    encode_updates(diff(Buffer{}, next), bytes);
    state.counters["bytes_full_repaint"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_DiffFromBlank);

// The floor for diffing: one memcmp over both frames.
void BM_MemcmpFrames(benchmark::State& state) {
    const Buffer a = frame(0);
    const Buffer b = frame(0);
    // 200 x 50 is 10,000 cells. As both frames have the same content, no changed cell ends the
    // memcmp early.
    const std::size_t n = a.cells().size() * sizeof(Cell);
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::memcmp(a.cells().data(), b.cells().data(), n));
    }
}
BENCHMARK(BM_MemcmpFrames);

// A full price history on a wide chart panel: about 190 x 24 plot cells.
void BM_Chart20kPoints(benchmark::State& state) {
    Chart chart;
    chart.block = panel(" PRICE ");
    Dataset series{" 100.00 ", {}, fg(accent)};
    // The values run from 95 to at most 105.6, inside the y bounds of 94 to 106 set below, so no
    // point falls off the plot.
    for (int i = 0; i < 20000; ++i)
        series.points.emplace_back(i, 100.0 + 5.0 * std::sin(i / 500.0) + (i % 7) * 0.1);
    chart.datasets.push_back(
        Dataset{"", {{0, 100}, {19999, 100}}, fg(Color::named(Named::DarkGray))});
    // Moved to avoid copying 20,000 points; series must not be used after this.
    chart.datasets.push_back(std::move(series));
    chart.x_axis.bounds = {0, 19999};
    chart.y_axis.bounds = {94, 106};
    for (const char* l : {"-20s", "-15s", "-10s", "-5s", "now"})
        chart.x_axis.labels.emplace_back(l);
    for (const char* l : {"94.00", "97.00", "100.00", "103.00", "106.00"})
        chart.y_axis.labels.emplace_back(l);
    const Rect area{0, 0, 198, 28};
    Buffer buf(area);
    // The buffer is not reset between passes, so each render draws over the previous one and the
    // time is the chart's alone.
    for (auto _ : state) {
        chart.render(area, buf);
        benchmark::ClobberMemory();
    }
    // Makes the report show points per second: a render of 1 ms would read as 20 million. The cast
    // comes before the multiplication to keep it in 64 bits.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 20000);
}
BENCHMARK(BM_Chart20kPoints);

}  // namespace

BENCHMARK_MAIN();
