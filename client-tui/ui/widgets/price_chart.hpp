#pragma once
// Price chart: the mid price over time in Braille dots, with zoom windows.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/ui/panel_focus.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

using ChartKey = std::pair<std::uint64_t, std::uint64_t>;  // (asset, arena or 0)
using PriceHistories = std::map<ChartKey, PriceHistory>;

struct ChartModel {
    std::optional<ChartKey> key;  // none: the panel without an asset
    std::string symbol;
    bool zoom_keys = false;        // the zoom keys act on this chart, so the title says so
    std::optional<double> sample;  // this frame's mid, when the market quotes live
    std::optional<std::chrono::steady_clock::duration> stale;

    // From the chart's history (take_window): the window to draw, borrowed from it.
    bool has_history = false;
    bool has_samples = false;
    std::uint8_t zoom = kDefaultZoom;
    double t_start = 0.0;
    double t_end = 0.0;
    std::span<const std::pair<double, double>> points;
};

// What the chart of `focus` shows, read under the dashboard lock.
ChartModel chart_model(const DashboardData& d, const PanelFocus& focus, bool zoom_keys,
                       std::chrono::steady_clock::time_point now);

// The sampling step, once per draw, under the history lock: appends the model's sample to
// its history (creating it) and borrows the window to draw. The lock must stay held until
// the chart is drawn.
void take_window(ChartModel& m, PriceHistories& histories,
                 std::chrono::steady_clock::time_point now);

void draw_price_chart(term::Buffer& buf, term::Rect area, const ChartModel& m);

// One chart on its own, the way the frame draws it: read under the dashboard lock, then
// sampled and drawn under the history lock.
void draw_price_chart(term::Buffer& buf, term::Rect area, DashboardState& state,
                      const PanelFocus& focus, bool zoom_keys,
                      std::chrono::steady_clock::time_point now);

// A zoom level's label and window in milliseconds (0: the whole history);
// levels past the last read as the last.
struct ZoomLevel {
    std::string_view label;
    double window_ms;
};
ZoomLevel zoom_level(std::uint8_t zoom);

}  // namespace zx::tui
