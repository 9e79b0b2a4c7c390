#pragma once
// Each chart's zoom level: the main thread's own state, changed by the zoom keys.

#include <cstdint>
#include <map>
#include <string_view>
#include <utility>

namespace zx::tui {

using ChartKey = std::pair<std::uint64_t, std::uint64_t>;  // (asset, arena or 0)

inline constexpr std::uint8_t kMaxZoom = 7;
inline constexpr std::uint8_t kDefaultZoom = 4;  // one minute

// A zoom level's label and window in milliseconds (0: the whole history);
// levels past the last read as the last.
struct ZoomLevel {
    std::string_view label;
    double window_ms;
};
ZoomLevel zoom_level(std::uint8_t zoom);

class ChartZoom {
  public:
    std::uint8_t level(const ChartKey& key) const;
    void in(const ChartKey& key);   // a narrower window, down to the last level
    void out(const ChartKey& key);  // a wider one, up to the whole history
    void all(const ChartKey& key);  // the whole history

  private:
    std::map<ChartKey, std::uint8_t> levels_;
};

}  // namespace zx::tui
