#pragma once
// The application state the main thread owns, and the event loop that drives it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "client-api/session/runtime_session.hpp"
#include "client-tui/data/worker.hpp"
#include "client-tui/server_entry.hpp"
#include "common/channel.hpp"
#include "common/error.hpp"
#include "term/terminal.hpp"

namespace zx::tui {

class DashboardState;

struct CancelRequest {
    std::uint64_t asset_id = 0;
};

// Runtime discovery and login as the login thread calls it:
// (admin endpoint, username, password, runtime kind or none for Auto).
using LoginFn = std::function<Result<api::RuntimeSession>(
    const std::string&, const std::string&, const std::string&, const std::optional<std::string>&)>;
LoginFn default_login_fn();

enum Screen : std::uint32_t {
    kLogin = 0,
    kOverview = 1,
    kMarket = 2,
    kAssetDetail = 3,
    kArenaList = 4,
    kArenaDetail = 5,
    kEventLog = 6,
};

struct App {
    // Links to the data layer, set at login.
    std::optional<chan::Sender<CancelRequest>> kill_tx;
    std::optional<chan::Sender<std::uint64_t>> arena_tx;
    std::optional<chan::Receiver<std::uint64_t>> aux_link;
    std::optional<chan::Sender<std::monostate>> worker_link;

    // Login screen.
    std::optional<chan::Receiver<Result<api::RuntimeSession>>> login_rx;
    std::vector<ServerEntry> servers;
    std::string username;
    std::string password;
    std::vector<chan::Receiver<bool>> probe_rx;
    std::vector<std::uint8_t> probe_status;  // 1 probing, 2 reachable, 3 unreachable
    std::optional<std::string> status_message;
    std::optional<std::chrono::steady_clock::time_point> login_started;
    std::uint32_t selected_server = 0;
    std::uint32_t runtime_choice = 0;  // 0 Auto, 1 Exchange, 2 Arena
    std::uint64_t login_ticks = 0;
    bool selection_moved = false;
    bool show_password = false;
    bool login_in_progress = false;
    bool auto_login_tried = false;
    bool auto_login = false;
    std::uint8_t focus = 1;  // 0 server list, 1 username, 2 password, 3 runtime
    LoginFn login_fn;        // empty: the real admin service

    // Dashboard.
    std::uint32_t screen = kLogin;
    std::uint64_t detail_id = 0;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> nav_stack;
    std::string status_label;
    std::vector<WorkerThread> worker_threads;
    std::shared_ptr<DashboardState> hub;
    std::uint32_t market_selected = 0;
    std::uint32_t arena_selected = 0;
    std::uint32_t participant_selected = 0;
    std::uint64_t market_capacity = 100000;
    bool quit_requested = false;
    bool show_help = false;

    App();
    ~App();
    App(App&&) noexcept;
    App& operator=(App&&) noexcept;
};

// Watches the event loop from outside: measuring and fault-injecting builds plug in here; the
// program users run has none.
class LoopProbe {
  public:
    virtual ~LoopProbe() = default;
    // At the top of every iteration; may throw, standing for a fault of the loop itself.
    virtual void iteration() {}
    // Around every frame drawn once the dashboard state exists.
    virtual void before_draw(const DashboardState&) {}
    virtual void frame_written(std::uint64_t /*bytes*/) {}
};

// Runs until the user quits (a value), or the terminal or a worker the dashboard cannot live
// without fails (the error).
Result<void> run_event_loop(term::Terminal& terminal, App& app, const std::string& log_path,
                            LoopProbe* probe = nullptr);

}  // namespace zx::tui
