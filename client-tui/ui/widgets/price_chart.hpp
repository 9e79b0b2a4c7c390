#pragma once
// Price chart: the mid price over time in Braille dots, with zoom windows.

#include <chrono>
#include <cstdint>
#include <string_view>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/ui/panel_focus.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

// Samples the focus asset's mid into its history, then draws the history.
void draw_price_chart(term::Buffer& buf, term::Rect area, DashboardState& state,
                      const PanelFocus& focus);
// The same at a given instant of the monotonic clock.
void draw_price_chart(term::Buffer& buf, term::Rect area, DashboardState& state,
                      const PanelFocus& focus, std::chrono::steady_clock::time_point now);

// A zoom level's label and window in milliseconds (0: the whole history);
// levels past the last read as the last.
struct ZoomLevel {
    std::string_view label;
    double window_ms;
};
ZoomLevel zoom_level(std::uint8_t zoom);

}  // namespace zx::tui
