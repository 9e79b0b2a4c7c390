#pragma once
// Starting the data layer after login: the shared state, its channels and the worker threads.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "client-api/record/recorder.hpp"
#include "client-api/session/runtime_session.hpp"
#include "client-tui/data/cancel_request.hpp"
#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/data/worker.hpp"
#include "client-tui/server_entry.hpp"
#include "common/channel.hpp"

namespace zx::tui {

// What the program holds of a running data layer: the shared state, the ends of the channels
// the keys send on, the stop link, and the workers to join.
struct DataLayer {
    std::shared_ptr<DashboardState> state;
    chan::Sender<CancelRequest> kill_tx;
    chan::Sender<std::uint64_t> arena_tx;  // arena ids to destroy
    chan::Sender<std::monostate> stop;     // dropped to stop every worker
    std::vector<WorkerThread> workers;
};

// What the dashboard knows from the session alone: names, assets, the empty portfolio.
void populate_from_session(DashboardData& d, const api::RuntimeSession& session);

// With a recorder, every feed hands it what it receives, from the login's answer on.
DataLayer start_data_layer(const api::RuntimeSession& session, const ServerEntry& server,
                           const std::string& username,
                           std::shared_ptr<api::rec::Recorder> recorder = {});

}  // namespace zx::tui
