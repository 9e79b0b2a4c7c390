#pragma once
// Price chart: a market's mid price over time in Braille dots, with zoom windows.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client-tui/chart_zoom.hpp"
#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/ui/panel_focus.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

struct ChartModel {
    std::optional<ChartKey> key;  // none: the panel without an asset
    std::string symbol;
    bool zoom_keys = false;  // the zoom keys act on this chart, so the title says so
    std::uint8_t zoom = kDefaultZoom;
    std::optional<std::chrono::steady_clock::duration> stale;

    bool has_history = false;  // a mid was received since login
    double t_start = 0.0;
    double t_end = 0.0;
    // The window, cut down to the points that draw its dots; breaks are NaN prices.
    std::vector<ChartPoint> points;
    std::optional<double> last;  // the newest price in the window
    int decimals = 2;            // the asset's tick decimals
    double y_lo = 0.0;
    double y_hi = 0.0;
    std::vector<std::string> x_labels;
    std::vector<std::string> y_labels;
};

// What the chart of `focus` shows in `area`, read under the dashboard lock: plain values,
// so drawing takes no lock.
ChartModel chart_model(const DashboardData& d, const PanelFocus& focus, bool zoom_keys,
                       std::uint8_t zoom, term::Rect area,
                       std::chrono::steady_clock::time_point now);

void draw_price_chart(term::Buffer& buf, term::Rect area, const ChartModel& m);

// The horizontal axis's five labels, seconds or minutes before the window's end, each
// different from its neighbours: "-1m -45s -30s -15s now".
std::vector<std::string> time_labels(double t_start_ms, double t_end_ms);
// Decimals a price shows for a tick size in ten-thousandths (none known: 0 ticks → 2).
int tick_decimals(std::uint64_t tick_size);

}  // namespace zx::tui
