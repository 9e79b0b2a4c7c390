#pragma once
// The observer thread: the user's own fills, holdings and order rejections as dashboard events.

#include <memory>
#include <variant>

#include "client-api/session/runtime_session.hpp"
#include "client-tui/data/dashboard_state.hpp"
#include "common/channel.hpp"

namespace zx::tui {

void run_observer_thread(chan::Receiver<std::monostate> stop, api::RuntimeSession session,
                         std::shared_ptr<DashboardState> state);

}  // namespace zx::tui
