/*
 * Checks the price chart at two levels: the ChartModel with its points and labels, and the cells
 * drawn from it. The fixture ties the price history to a fixed t0, and tests pass in their own
 * present time, so windows and labels do not depend on how fast they run. Mids are recorded first,
 * then model reads them under a lock and draw paints that model for the same area. Other tests
 * cover titles, gaps in the data, empty windows and the zoom level kept for each chart.
 */
#include "client-tui/ui/widgets/price_chart.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client-tui/ui/theme.hpp"
#include "tests/client-tui/fixtures.hpp"
#include "tests/client-tui/widgets/screen_helpers.hpp"

namespace zx::tui {
namespace {

using namespace zx::tui::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

class PriceChart : public ::testing::Test {
  protected:
    // put_names locks the state itself, so it runs before the constructor takes its own write
    // lock. t0 is already set here, because member initializers run before the constructor body,
    // and the history counts its times from it.
    PriceChart() {
        put_names(state, 7, "ACME");
        const auto lock = state.write_lock();
        state.data().price_history = PriceHistories(t0);
        state.data().asset_info[7].market_structure.tick_size = 100;  // 0.01
    }

    ChartModel model(PanelFocus focus, Clock::time_point now, std::uint8_t zoom = kDefaultZoom,
                     bool zoom_keys = true, term::Rect area = {0, 0, 80, 20}) {
        const auto lock = state.read_lock();
        return chart_model(state.data(), focus, zoom_keys, zoom, area, now);
    }
    // The model gets the same area that is painted. The title and the layout depend on the size,
    // so a model made for another area would not fit the buffer.
    term::Buffer draw(PanelFocus focus, Clock::time_point now, std::uint8_t zoom = kDefaultZoom,
                      std::uint16_t w = 80, std::uint16_t h = 20, bool zoom_keys = true) {
        term::Buffer buf(term::Rect{0, 0, w, h});
        draw_price_chart(buf, buf.area(), model(focus, now, zoom, zoom_keys, buf.area()));
        return buf;
    }
    static PanelFocus on(std::uint64_t asset, std::optional<std::uint64_t> arena = {}) {
        PanelFocus f;
        f.asset_id = asset;
        f.arena_id = arena;
        return f;
    }
    // Mids of asset 7 as the aggregator records them: one every `every` from `from` to `to`
    // seconds, alternating between 100 and 101.
    void mids(int from, int to, std::chrono::milliseconds every = 1000ms) {
        const auto lock = state.write_lock();
        for (auto t = std::chrono::milliseconds(from * 1000); t <= std::chrono::seconds(to);
             t += every) {
            const double price = 100.0 + static_cast<double>((t / every) % 2);
            state.data().price_history.record(7, price, t0 + t);
        }
    }
    // How many plot cells in columns [x0, x1) hold dots of the series.
    static int series_cells(const term::Buffer& buf, std::uint16_t x0, std::uint16_t x1) {
        int n = 0;
        for (std::uint16_t y = 1; y + 3 < buf.area().height; ++y) {
            for (std::uint16_t x = x0; x < x1; ++x) {
                const term::Cell& c = buf.at(x, y);
                n += c.sym().starts_with("\xE2\xA0") || c.sym().starts_with("\xE2\xA1") ||
                             c.sym().starts_with("\xE2\xA2") || c.sym().starts_with("\xE2\xA3")
                         ? (c.fg == palette().info ? 1 : 0)
                         : 0;
            }
        }
        return n;
    }

    DisplayReset reset;
    DashboardState state;
    const Clock::time_point t0 = Clock::now();
};

// Asset 7 has mids, but with no asset in focus none of them may show: the inside of the panel
// stays blank and the title is muted.
TEST_F(PriceChart, WithoutAssetOnlyAMutedPanel) {
    mids(0, 10);
    const term::Buffer buf = draw(PanelFocus{}, t0 + 10s);
    EXPECT_TRUE(buf.row_text(0).starts_with("╭ PRICE CHART ─")) << buf.row_text(0);
    EXPECT_EQ(buf.at(2, 0).fg, palette().muted);
    EXPECT_EQ(buf.row_text(1), "│" + std::string(78, ' ') + "│");
}

TEST_F(PriceChart, OneMidDrawsAFlatLineWithTickDecimals) {
    {
        const auto lock = state.write_lock();
        state.data().price_history.record(7, 100.0, t0);
    }
    const term::Buffer buf = draw(on(7), t0);
    EXPECT_TRUE(buf.row_text(0).starts_with("╭ ◆ PRICE —  ACME #7  [1m  +/-] ─"))
        << buf.row_text(0);
    EXPECT_EQ(buf.at(2, 0).fg, palette().accent);
    // One price has no range of its own, so the axis is opened 0.025 to each side, in steps of
    // 0.0125. A tick of 0.01 allows two decimals, which turns 99.9875 into 99.99.
    for (const char* y : {"99.97", "99.99", "100.00", "100.01", "100.03"})
        EXPECT_TRUE(has_text(buf, y)) << y << "\n" << screen_text(buf);
    // The search above matches parts of words, so 99.97 would also be found inside 99.975. This
    // line is what proves that the third decimal is gone.
    EXPECT_FALSE(has_text(buf, "99.975")) << screen_text(buf);
    EXPECT_TRUE(has_text(buf, "now"));
    EXPECT_TRUE(has_text(buf, "│ 100.00 │")) << screen_text(buf);  // the legend
    const auto legend = find_text(buf, " 100.00 │");
    ASSERT_TRUE(legend);
    // The match begins at the space before the price, so the first digit is one cell further and
    // the frame eight cells further: a space, six characters of price, a space, then the bar.
    EXPECT_EQ(buf.at(legend->x + 1, legend->y).fg, palette().info);
    // The legend's frame is drawn in the theme's colours, not the terminal's own.
    const std::uint16_t right = static_cast<std::uint16_t>(legend->x + 8);
    EXPECT_EQ(buf.at(right, legend->y).fg, palette().muted);
    EXPECT_EQ(buf.at(right, legend->y).bg, palette().bg);
}

TEST_F(PriceChart, PriceLabelsFollowTheTick) {
    // Ticks use the same four-decimal scale as prices, so 50 is 0.005 and gives three decimals. At
    // a tick of 100 four ticks are 0.04, less than the usual range of 0.05, so that range stays;
    // at 10000 they are 4.0, which widens the axis to 98 to 102.
    const struct {
        std::uint64_t tick;
        double mid;
        Strings labels;
    } rows[] = {
        {100, 100.0, {"99.97", "99.99", "100.00", "100.01", "100.03"}},
        {1, 100.0, {"99.9750", "99.9875", "100.0000", "100.0125", "100.0250"}},
        {50, 20.0, {"19.975", "19.988", "20.000", "20.012", "20.025"}},
        // Whole ticks: the range grows to four ticks, so no two labels read the same.
        {10000, 100.0, {"98", "99", "100", "101", "102"}},
        {0, 100.0, {"99.97", "99.99", "100.00", "100.01", "100.03"}},  // no tick known
    };
    for (const auto& r : rows) {
        {
            const auto lock = state.write_lock();
            state.data().asset_info[7].market_structure.tick_size = r.tick;
            // A fresh history for each row, since mids left from the row before would widen the
            // price range.
            state.data().price_history = PriceHistories(t0);
            state.data().price_history.record(7, r.mid, t0);
        }
        EXPECT_EQ(model(on(7), t0).y_labels, r.labels) << r.tick;
    }
}

TEST_F(PriceChart, TimeLabelsNeverRepeat) {
    // Labels sit at quarters of the window and are rounded: 5000 ms gives 3.75, 2.5 and 1.25,
    // shown as 4, 2 and 1. For 3000 ms whole seconds would read 3, 2, 2, 1, so one decimal is
    // used. At 1 ms even that cannot tell them apart, and all but the last are left empty.
    const struct {
        double window_ms;
        Strings labels;
    } rows[] = {
        {60000, {"-1m", "-45s", "-30s", "-15s", "now"}},
        {5000, {"-5s", "-4s", "-2s", "-1s", "now"}},
        {900000, {"-15m", "-11m", "-8m", "-4m", "now"}},
        {3000, {"-3s", "-2.2s", "-1.5s", "-0.8s", "now"}},
        {1200, {"-1.2s", "-0.9s", "-0.6s", "-0.3s", "now"}},
        {120000, {"-2m", "-1.5m", "-1m", "-0.5m", "now"}},
        {1, {"", "", "", "", "now"}},  // the whole history of one point
    };
    for (const auto& r : rows)
        EXPECT_EQ(time_labels(1000.0, 1000.0 + r.window_ms), r.labels) << r.window_ms;
    // Sweeps windows from 1 ms to about eleven hours in uneven steps, so that widths between the
    // listed ones are covered as well. Empty labels may follow each other; any other neighbours
    // must differ.
    for (double w = 1; w < 4e7; w *= 1.37) {
        const Strings l = time_labels(0.0, w);
        for (std::size_t i = 1; i < l.size(); ++i)
            EXPECT_TRUE(l[i - 1].empty() || l[i - 1] != l[i]) << w << " " << l[i];
    }
}

TEST_F(PriceChart, HistoryReceivedOffScreenFillsTheWindow) {
    mids(0, 120);  // two minutes of books, the chart never drawn
    const ChartModel m = model(on(7), t0 + 120s);
    ASSERT_FALSE(m.points.empty());
    // Chart times are milliseconds since t0. At 120 s the one-minute window opens at 60000, and
    // the mid recorded at exactly that moment is kept as the first point.
    EXPECT_DOUBLE_EQ(m.t_start, 60000.0);
    EXPECT_DOUBLE_EQ(m.points.front().first, 60000.0);
    EXPECT_DOUBLE_EQ(m.points.back().first, 120000.0);
    const term::Buffer buf = draw(on(7), t0 + 120s);
    for (const char* x : {"-1m", "-45s", "-30s", "-15s", "now"})
        EXPECT_TRUE(has_text(buf, x)) << x << "\n" << screen_text(buf);
    EXPECT_EQ(buf.at(find_text(buf, "now")->x, find_text(buf, "now")->y).fg, palette().fg);
    EXPECT_EQ(buf.at(find_text(buf, "-45s")->x, find_text(buf, "-45s")->y).fg, palette().muted);

    // The same two minutes now fill the whole axis, so the quarters are 30 s apart and the last
    // label before now is -0.5m.
    const term::Buffer all = draw(on(7), t0 + 120s, 0);  // ALL: from the first mid to now
    EXPECT_TRUE(has_text(all, "[ALL  +/-]"));
    EXPECT_TRUE(has_text(all, "-2m"));
    EXPECT_TRUE(has_text(all, "-0.5m")) << screen_text(all);
}

TEST_F(PriceChart, ASilenceIsAGapNotALine) {
    mids(0, 20, 100ms);
    mids(40, 60, 100ms);  // nothing came for 20 s
    const term::Buffer buf = draw(on(7), t0 + 60s);
    // The plot starts after the price labels; the minute spans its width.
    const auto left = find_text(buf, "-1m");
    ASSERT_TRUE(left) << screen_text(buf);
    const auto plot_x = left->x;
    // Column 79 is the right border, so the plot runs from plot_x to column 78.
    const std::uint16_t plot_w = static_cast<std::uint16_t>(79 - plot_x);
    // Turns seconds into a column. With plot_x at 9, for example, the plot is 70 wide and second
    // 22 falls in column 34. The ranges below keep 2 s away from the edges of the silence, more
    // than two columns there, so rounding to cells cannot mix data and gap.
    const auto column_at = [&](double s) {
        return static_cast<std::uint16_t>(plot_x + s / 60.0 * plot_w);
    };
    EXPECT_GT(series_cells(buf, column_at(2), column_at(18)), 0) << screen_text(buf);
    EXPECT_EQ(series_cells(buf, column_at(22), column_at(38)), 0) << screen_text(buf);
    EXPECT_GT(series_cells(buf, column_at(42), column_at(58)), 0) << screen_text(buf);
}

TEST_F(PriceChart, ZoomHintOnlyWhereTheZoomKeysWork) {
    mids(0, 1);
    const term::Buffer buf = draw(on(7), t0 + 1s, kDefaultZoom, 80, 20, false);
    EXPECT_TRUE(buf.row_text(0).starts_with("╭ ◆ PRICE —  ACME #7  [1m] ─")) << buf.row_text(0);
}

TEST_F(PriceChart, ANarrowPanelShortensTheTitleButKeepsTheZoom) {
    mids(0, 1);
    // The title gives way in stages as the width shrinks: first the PRICE part and the asset's
    // double spacing, then the name itself, cut with an ellipsis. The zoom bracket is whole at
    // each width.
    const struct {
        std::uint16_t width;
        const char* title;
    } rows[] = {
        {34, "╭ ◆ PRICE —  ACME #7  [1m  +/-] ─╮"},
        {24, "╭ ACME #7 [1m  +/-] ───╮"},
        {18, "╭ ACM… [1m  +/-] ╮"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(draw(on(7), t0 + 1s, kDefaultZoom, r.width, 12).row_text(0), r.title) << r.width;
}

TEST_F(PriceChart, WaitingEmptyWindowAndBreaksOnly) {
    // The three stages build on one history, so their order matters: no mid at all, then a mid too
    // old for the window, then a break inside the window.
    term::Buffer buf = draw(on(7), t0);  // no mid yet
    EXPECT_TRUE(buf.row_text(0).starts_with("╭ ACME #7 ─")) << buf.row_text(0);
    EXPECT_TRUE(buf.row_text(2).starts_with("│  Waiting for market data…")) << buf.row_text(2);

    mids(0, 0);  // one mid, ten seconds before a 5 s window
    buf = draw(on(7), t0 + 10s, 7);
    EXPECT_TRUE(has_text(buf, "[5s  +/-]"));
    EXPECT_EQ(buf.row_text(1), "│  No data in window" + std::string(59, ' ') + "│");

    {
        const auto lock = state.write_lock();
        state.data().price_history.record(7, std::nullopt, t0 + 9s);  // the book went one-sided
    }
    // The break lies in the 5 s window but carries no price, so there is still nothing to plot and
    // the message stays.
    EXPECT_TRUE(has_text(draw(on(7), t0 + 10s, 7), "No data in window"));
}

TEST_F(PriceChart, ArenaChartTitle) {
    mids(0, 1);
    const term::Buffer buf = draw(on(7, 3), t0 + 1s);
    EXPECT_TRUE(buf.row_text(0).starts_with("╭ ◆ PRICE —  Arena #3 — ACME #7  [1m  +/-] "))
        << buf.row_text(0);
}

TEST_F(PriceChart, ZoomLevelsAndTheirOwner) {
    mids(0, 1);
    // The position in this list is the zoom level. Level 8 lies past the last distinct window and
    // shows 5s just as level 7 does.
    const char* labels[] = {"ALL", "15m", "10m", "5m", "1m", "30s", "10s", "5s", "5s"};
    for (std::uint8_t z = 0; z < std::size(labels); ++z)
        EXPECT_TRUE(has_text(draw(on(7), t0 + 1s, z), fmt::format("[{}  +/-]", labels[z])))
            << int(z);

    ChartZoom zoom;
    const ChartKey exchange{7, 0};
    EXPECT_EQ(zoom.level(exchange), kDefaultZoom);
    // Pressing on at the end must not be remembered: the level stops at kMaxZoom, and a single
    // step out then leaves it at once.
    for (int i = 0; i < 5; ++i)
        zoom.in(exchange);
    EXPECT_EQ(zoom.level(exchange), kMaxZoom);
    zoom.out(exchange);
    EXPECT_EQ(zoom.level(exchange), kMaxZoom - 1);
    EXPECT_EQ(zoom.level({7, 3}), kDefaultZoom);  // the same asset in an arena: its own level
    // Level 0 is the other end, and zooming out from there changes nothing.
    zoom.all(exchange);
    zoom.out(exchange);
    EXPECT_EQ(zoom.level(exchange), 0);
}

}  // namespace
}  // namespace zx::tui
