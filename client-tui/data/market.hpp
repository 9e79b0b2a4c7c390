#pragma once
// The market thread: runs the relay receiver and turns its records into dashboard events.

#include <memory>
#include <string>
#include <variant>

#include "client-tui/data/dashboard_state.hpp"
#include "common/channel.hpp"

namespace zx::tui {

void run_market_thread(chan::Receiver<std::monostate> stop, std::string relay_endpoint,
                       std::shared_ptr<DashboardState> state);

}  // namespace zx::tui
