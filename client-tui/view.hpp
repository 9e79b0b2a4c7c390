#pragma once
// Where the user is on the dashboard and what they have selected: the main thread's own state.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client-tui/chart_zoom.hpp"
#include "client-tui/screens.hpp"

namespace zx::tui {

// A destroy that waits for its second "x".
struct DestroyPrompt {
    std::uint64_t arena_id = 0;
    std::string name;
    std::chrono::steady_clock::time_point until;
};

struct DashboardView {
    Screen screen = Screen::Login;
    std::uint64_t detail_id = 0;  // the asset on the asset screen, the arena on the arena screen
    std::vector<std::pair<Screen, std::uint64_t>> nav_stack;
    std::uint32_t market_selected = 0;
    std::uint32_t arena_selected = 0;
    std::uint32_t participant_selected = 0;
    bool show_help = false;
    std::optional<DestroyPrompt> destroy_prompt;
    ChartZoom chart_zoom;
};

}  // namespace zx::tui
