#include "client-tui/data/hub.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "client-tui/data/aggregator.hpp"
#include "client-tui/data/dashboard_state.hpp"

namespace zx::tui {

void set_thread_name(const char* name) {
    pthread_setname_np(pthread_self(), name);
}

namespace {

template <class F>
std::thread spawn(const char* name, const char* failure, F&& body) {
    try {
        return std::thread([name, body = std::forward<F>(body)]() mutable {
            set_thread_name(name);
            body();
        });
    } catch (const std::system_error&) {
        std::fputs(failure, stderr);
        std::fputc('\n', stderr);
        std::abort();
    }
}

}  // namespace

void start_data_layer(App& app, const api::RuntimeSession& session, const ServerEntry& server,
                      const std::string& username) {
    (void)session;
    auto state = std::make_shared<DashboardState>();
    state->send(ev::Log{LogLevel::Info,
                        fmt::format("Logged in as {} -> {}", username, server.auth_endpoint)});

    auto [stop_tx, stop_rx] = chan::bounded<std::monostate>(1);
    auto [kill_tx, kill_rx] = chan::bounded<CancelRequest>(32);
    auto [arena_tx, arena_rx] = chan::bounded<std::uint64_t>(16);
    auto [notice_tx, notice_rx] = chan::unbounded<std::uint64_t>();

    app.worker_threads.push_back(WorkerThread{
        spawn("tui-aggregator", "Failed to spawn aggregator thread",
              [rx = std::move(stop_rx), state]() mutable { run_aggregator(std::move(rx), state); }),
        "tui-aggregator"});

    app.kill_tx = std::move(kill_tx);
    app.arena_tx = std::move(arena_tx);
    app.aux_link = std::move(notice_rx);
    app.worker_link = std::move(stop_tx);
    app.hub = std::move(state);
    app.status_label = username;
}

}  // namespace zx::tui
