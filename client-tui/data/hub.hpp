#pragma once
// Starting the data layer after login: the shared state, its channels and the worker threads.

#include <string>

#include "client-api/session/runtime_session.hpp"
#include "client-tui/app.hpp"
#include "client-tui/server_entry.hpp"

namespace zx::tui {

void start_data_layer(App& app, const api::RuntimeSession& session, const ServerEntry& server,
                      const std::string& username);

}  // namespace zx::tui
