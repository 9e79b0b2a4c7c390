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

class PriceChart : public ::testing::Test {
  protected:
    PriceChart() { put_names(state, 7, "ACME"); }

    term::Buffer draw(PanelFocus focus, Clock::time_point now, std::uint16_t w = 80,
                      std::uint16_t h = 20) {
        term::Buffer buf(term::Rect{0, 0, w, h});
        draw_price_chart(buf, buf.area(), state, focus, now);
        return buf;
    }
    static PanelFocus on(std::uint64_t asset, std::optional<std::uint64_t> arena = {}) {
        PanelFocus f;
        f.asset_id = asset;
        f.arena_id = arena;
        return f;
    }
    // A history for asset 7 with one sample per second from 0 to `seconds`,
    // alternating between 100 and 101.
    void seed(int seconds, std::uint8_t zoom) {
        const auto lock = state.history_lock();
        PriceHistory& h = state.price_histories()[{7, 0}];
        h.points.clear();
        h.origin = t0;
        h.zoom = zoom;
        for (int i = 0; i <= seconds; ++i)
            h.push(i * 1000.0, 100.0 + i % 2);
    }
    std::size_t samples(std::uint64_t asset, std::uint64_t arena = 0) {
        const auto lock = state.history_lock();
        const auto it = state.price_histories().find({asset, arena});
        return it == state.price_histories().end() ? 0 : it->second.points.size();
    }

    DisplayReset reset;
    DashboardState state;
    const Clock::time_point t0 = Clock::now();
};

TEST_F(PriceChart, WithoutAssetOnlyAMutedPanel) {
    put_quote(state, 7, 999'900, 1'000'100);
    const term::Buffer buf = draw(PanelFocus{}, t0);
    EXPECT_TRUE(buf.row_text(0).starts_with("╭ PRICE CHART ─")) << buf.row_text(0);
    EXPECT_EQ(buf.at(2, 0).fg, palette().muted);
    EXPECT_EQ(buf.row_text(1), "│" + std::string(78, ' ') + "│");
    EXPECT_TRUE(state.price_histories().empty());
}

TEST_F(PriceChart, FirstSampleDrawsAFlatLineWithPaddedRange) {
    put_quote(state, 7, 999'900, 1'000'100);
    const term::Buffer buf = draw(on(7), t0);
    EXPECT_EQ(samples(7), 1u);
    EXPECT_TRUE(buf.row_text(0).starts_with("╭ ◆ PRICE —  ACME #7  [1m  +/-] ─"))
        << buf.row_text(0);
    EXPECT_EQ(buf.at(2, 0).fg, palette().accent);
    for (const char* y : {"99.975", "99.9875", "100.00", "100.0125", "100.025"})
        EXPECT_TRUE(has_text(buf, y)) << y << "\n" << screen_text(buf);
    EXPECT_TRUE(has_text(buf, "now"));
    EXPECT_TRUE(has_text(buf, "│ 100.00 │")) << screen_text(buf);  // the legend
    const auto legend = find_text(buf, " 100.00 │");
    ASSERT_TRUE(legend);
    EXPECT_EQ(buf.at(legend->x + 1, legend->y).fg, palette().info);
    // The legend's frame is drawn in the theme's colours, not the terminal's own.
    const std::uint16_t right = static_cast<std::uint16_t>(legend->x + 8);
    EXPECT_EQ(buf.at(right, legend->y).fg, palette().muted);
    EXPECT_EQ(buf.at(right, legend->y).bg, palette().bg);
}

TEST_F(PriceChart, ZoomHintOnlyWhereTheZoomKeysWork) {
    put_quote(state, 7, 999'900, 1'000'100);
    term::Buffer buf(term::Rect{0, 0, 80, 20});
    draw_price_chart(buf, buf.area(), state, on(7), false, t0);
    EXPECT_TRUE(buf.row_text(0).starts_with("╭ ◆ PRICE —  ACME #7  [1m] ─")) << buf.row_text(0);
}

TEST_F(PriceChart, ANarrowPanelShortensTheTitleButKeepsTheZoom) {
    put_quote(state, 7, 999'900, 1'000'100);
    const struct {
        std::uint16_t width;
        const char* title;
    } rows[] = {
        {34, "╭ ◆ PRICE —  ACME #7  [1m  +/-] ─╮"},
        {24, "╭ ACME #7 [1m  +/-] ───╮"},
        {18, "╭ ACM… [1m  +/-] ╮"},
    };
    for (const auto& r : rows) {
        term::Buffer buf(term::Rect{0, 0, r.width, 12});
        draw_price_chart(buf, buf.area(), state, on(7), true, t0);
        EXPECT_EQ(buf.row_text(0), r.title) << r.width;
    }
}

TEST_F(PriceChart, OneSidedQuoteTakesNoSample) {
    put_quote(state, 7, 0, 1'000'100);
    term::Buffer buf = draw(on(7), t0);
    EXPECT_EQ(samples(7), 0u);
    EXPECT_TRUE(buf.row_text(0).starts_with("╭ ACME #7 ─")) << buf.row_text(0);
    EXPECT_TRUE(buf.row_text(2).starts_with("│  Waiting for market data…")) << buf.row_text(2);

    seed(120, 4);  // an existing history still draws, unchanged
    buf = draw(on(7), t0 + 120s);
    EXPECT_EQ(samples(7), 121u);
    EXPECT_TRUE(has_text(buf, "◆ PRICE"));
    EXPECT_TRUE(has_text(buf, "101.05"));
}

TEST_F(PriceChart, WindowSetsTimeAndPriceLabels) {
    seed(120, 4);  // 1m of a two-minute history
    term::Buffer buf = draw(on(7), t0 + 120s);
    for (const char* x : {"-1m", "-45s", "-30s", "-15s", "now"})
        EXPECT_TRUE(has_text(buf, x)) << x << "\n" << screen_text(buf);
    for (const char* y : {"99.95", "100.225", "100.5", "100.775", "101.05"})
        EXPECT_TRUE(has_text(buf, y)) << y << "\n" << screen_text(buf);
    EXPECT_EQ(buf.at(find_text(buf, "now")->x, find_text(buf, "now")->y).fg, palette().fg);
    EXPECT_EQ(buf.at(find_text(buf, "-45s")->x, find_text(buf, "-45s")->y).fg, palette().muted);

    seed(0, 0);  // ALL: from the oldest sample to now
    buf = draw(on(7), t0 + 120s);
    EXPECT_TRUE(has_text(buf, "[ALL  +/-]"));
    EXPECT_TRUE(has_text(buf, "-2m"));
    EXPECT_TRUE(has_text(buf, "-30s"));
    EXPECT_FALSE(has_text(buf, "-45s"));
}

TEST_F(PriceChart, EmptyWindowAndEmptyHistory) {
    seed(0, 7);  // one sample at 0, ten seconds ago, under a 5s window
    term::Buffer buf = draw(on(7), t0 + 10s);
    EXPECT_TRUE(has_text(buf, "[5s  +/-]"));
    EXPECT_EQ(buf.row_text(1), "│  No data in window" + std::string(59, ' ') + "│");

    {
        const auto lock = state.history_lock();
        state.price_histories()[{7, 0}].points.clear();
    }
    buf = draw(on(7), t0 + 10s);
    EXPECT_EQ(buf.row_text(1), "│  Waiting for data…" + std::string(59, ' ') + "│");
}

TEST_F(PriceChart, ArenaAndExchangeViewsKeepSeparateHistories) {
    put_quote(state, 7, 999'900, 1'000'100);
    draw(on(7), t0);
    const term::Buffer buf = draw(on(7, 3), t0 + 1s);
    EXPECT_TRUE(buf.row_text(0).starts_with("╭ ◆ PRICE —  Arena #3 — ACME #7  [1m  +/-] "))
        << buf.row_text(0);
    EXPECT_EQ(samples(7, 0), 1u);
    EXPECT_EQ(samples(7, 3), 1u);
    const auto lock = state.history_lock();
    EXPECT_EQ(state.price_histories().at({7, 3}).origin, t0 + 1s);
}

TEST_F(PriceChart, ZoomLabels) {
    const char* labels[] = {"ALL", "15m", "10m", "5m", "1m", "30s", "10s", "5s", "5s"};
    for (std::uint8_t z = 0; z < std::size(labels); ++z) {
        seed(0, z);
        EXPECT_TRUE(has_text(draw(on(7), t0), fmt::format("[{}  +/-]", labels[z]))) << int(z);
    }
    EXPECT_EQ(PriceHistory{}.zoom, 4);
}

TEST(PriceHistoryRing, KeepsTheNewestSamplesInOrderAcrossSlides) {
    // Past the capacity, then far enough for the storage to slide back several times.
    for (const std::size_t pushed :
         {std::size_t{1}, kPriceHistoryCapacity, kPriceHistoryCapacity + 1,
          kPriceHistoryCapacity + kPriceHistoryCapacity / 10 + 1, 3 * kPriceHistoryCapacity + 7}) {
        PriceHistory h;
        for (std::size_t i = 0; i < pushed; ++i)
            h.push(static_cast<double>(i), static_cast<double>(i) * 2.0);
        const std::size_t kept = std::min(pushed, kPriceHistoryCapacity);
        ASSERT_EQ(h.points.size(), kept) << pushed;
        double expected = static_cast<double>(pushed - kept);
        for (const auto& [t, price] : h.points) {
            ASSERT_EQ(t, expected) << pushed;
            ASSERT_EQ(price, expected * 2.0) << pushed;
            expected += 1.0;
        }
        EXPECT_EQ(h.points.end() - h.points.begin(), static_cast<std::ptrdiff_t>(kept));
    }
}

TEST(PriceHistoryRing, AnOlderStampTakesTheNewestTime) {
    PriceHistory h;
    h.push(10.0, 1.0);
    h.push(4.0, 2.0);
    h.push(NAN, 3.0);
    h.push(12.0, 4.0);
    const std::vector<std::pair<double, double>> got(h.points.begin(), h.points.end());
    EXPECT_EQ(got, (std::vector<std::pair<double, double>>{{10, 1}, {10, 2}, {10, 3}, {12, 4}}));
    h.points.clear();
    EXPECT_TRUE(h.points.empty());
    h.push(1.0, 5.0);
    EXPECT_EQ(h.points.front(), (std::pair<double, double>{1.0, 5.0}));
}

}  // namespace
}  // namespace zx::tui
