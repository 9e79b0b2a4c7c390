#pragma once
// The arena thread: the user's arenas, their participants, and destroy requests.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "client-api/session/runtime_session.hpp"
#include "client-tui/data/dashboard_state.hpp"
#include "common/channel.hpp"

namespace zx::tui {

struct ArenaThreadArgs {
    chan::Receiver<std::monostate> stop;
    std::string endpoint;
    api::Bytes16 token{};
    std::uint64_t my_uid = 0;
    chan::Receiver<std::uint64_t> commands;
    chan::Sender<std::uint64_t> notices;
    std::shared_ptr<DashboardState> state;
};

void run_arena_thread(ArenaThreadArgs args);

}  // namespace zx::tui
