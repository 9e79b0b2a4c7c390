#pragma once
// The whole data layer as login starts it, for the fault scenarios: a session pointing at the
// scenario's servers, what the event log says, which threads run, and the shutdown.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client-api/session/runtime_session.hpp"
#include "client-tui/app.hpp"
#include "client-tui/data/dashboard_state.hpp"
#include "tests/fault/harness.hpp"

namespace zx::fault {

inline constexpr std::uint64_t kBook = 7;

inline api::RuntimeSession session_with(std::string relay, std::string observer,
                                        std::optional<std::string> arena, std::string ingress) {
    api::RuntimeSession s;
    s.runtime.target.runtime_id = 9;
    s.runtime.target.boot_epoch.fill(0xA5);
    s.runtime.wire_schema = 3;
    s.runtime.capabilities.tcp = true;
    s.runtime.endpoints.observer = std::move(observer);
    s.runtime.endpoints.market_relay = std::move(relay);
    s.runtime.endpoints.arena_service = std::move(arena);
    api::BookEndpoints b;
    b.book_id = kBook;
    b.ingress = std::move(ingress);
    s.runtime.books.push_back(b);
    s.token.fill(0x5A);
    s.user_id = 42;
    s.expires_at_unix_ns = UINT64_MAX;
    return s;
}

// Names of this process's threads, with how many carry each.
inline std::map<std::string, int> thread_names() {
    std::map<std::string, int> out;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name)) ++out[name];
    }
    return out;
}

inline std::vector<std::string> event_log(DashboardState& state) {
    const auto lock = state.read_lock();
    std::vector<std::string> out;
    for (const auto& e : state.data().event_log)
        out.push_back(e.text);
    return out;
}

inline bool logged(DashboardState& state, std::string_view prefix) {
    const auto lines = event_log(state);
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.starts_with(prefix); });
}

// Lets go of the stop channel and joins the workers the way shutdown does; how many were left
// running (a generous limit: none should be).
inline std::size_t shut_down(tui::App& app) {
    app.worker_link.reset();
    return tui::join_workers(app.worker_threads, Clock::now() + 30s);
}

}  // namespace zx::fault
