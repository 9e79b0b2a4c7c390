/*
 * Turns a chart's stored zoom step into a label and a time window, and moves that step by one
 * within 0 to kMaxZoom; a chart without an entry reads as kDefaultZoom.
 */
#include "client-tui/chart_zoom.hpp"

#include <algorithm>
#include <array>

namespace zx::tui {

ZoomLevel zoom_level(std::uint8_t zoom) {
    static constexpr std::array<ZoomLevel, kMaxZoom + 1> levels = {{
        {"ALL", 0.0},
        {"15m", 900000.0},
        {"10m", 600000.0},
        {"5m", 300000.0},
        {"1m", 60000.0},
        {"30s", 30000.0},
        {"10s", 10000.0},
        {"5s", 5000.0},
    }};
    return levels[std::min(zoom, kMaxZoom)];
}

std::uint8_t ChartZoom::level(const ChartKey& key) const {
    const auto it = levels_.find(key);
    return it == levels_.end() ? kDefaultZoom : it->second;
}

void ChartZoom::in(const ChartKey& key) {
    const std::uint8_t z = level(key);
    // From the default 4 one step gives 5, the 30s window; at 7 it stays.
    levels_[key] = z < kMaxZoom ? z + 1 : kMaxZoom;
}

void ChartZoom::out(const ChartKey& key) {
    const std::uint8_t z = level(key);
    levels_[key] = z > 0 ? z - 1 : 0;
}

void ChartZoom::all(const ChartKey& key) {
    levels_[key] = 0;
}

}  // namespace zx::tui
