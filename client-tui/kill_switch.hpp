#pragma once
// Which asset the kill-switch key means on the current screen.

#include <cstdint>
#include <optional>

#include "client-tui/app.hpp"
#include "client-tui/data/dashboard_state.hpp"

namespace zx::tui {

std::optional<std::uint64_t> kill_switch_target(const App& app, const DashboardData& data);

// Looks up the target and hands a cancel request to the cancel handler, which the screen
// then shows as running until its outcome comes; false when the key means nothing on this
// screen. A request that cannot be handed over is said on screen, never lost in silence.
bool trigger_kill_switch(App& app);

}  // namespace zx::tui
