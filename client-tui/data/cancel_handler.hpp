#pragma once
// The cancel handler thread: carries out kill-switch requests over per-asset trading connections.

#include <memory>
#include <variant>

#include "client-api/session/runtime_session.hpp"
#include "client-tui/app.hpp"
#include "client-tui/data/dashboard_state.hpp"
#include "common/channel.hpp"

namespace zx::tui {

void run_cancel_handler(chan::Receiver<std::monostate> stop, chan::Receiver<CancelRequest> requests,
                        api::RuntimeSession session, chan::Sender<DataEvent> events);

}  // namespace zx::tui
