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

#include "client-api/net/probe.hpp"
#include "client-api/session/runtime_session.hpp"
#include "client-tui/data/cancel_request.hpp"
#include "client-tui/data/hub.hpp"
#include "client-tui/data/worker.hpp"
#include "client-tui/server_entry.hpp"
#include "client-tui/startup/record_plan.hpp"
#include "client-tui/view.hpp"
#include "common/channel.hpp"
#include "common/error.hpp"
#include "common/wakeup.hpp"
#include "term/terminal.hpp"

namespace zx::tui {

class DashboardState;
class ReplayClock;

// Runtime discovery and login as the login thread calls it:
// (admin endpoint, username, password, runtime kind or none for Auto).
using LoginFn = std::function<Result<api::RuntimeSession>(
    const std::string&, const std::string&, const std::string&, const std::optional<std::string>&)>;
LoginFn default_login_fn();

// Which login field has the keyboard; Tab walks them in this order.
enum class LoginFocus : std::uint8_t { ServerList = 0, Username = 1, Password = 2, Runtime = 3 };

enum class ProbeStatus : std::uint8_t { Probing = 1, Reachable = 2, Unreachable = 3 };

// The order of the runtime choices on the login screen.
enum class RuntimeChoice : std::uint8_t { Auto = 0, Exchange = 1, Arena = 2 };

// Everything the login screen shows and edits, until a login succeeds.
struct LoginModel {
    std::optional<chan::Receiver<Result<api::RuntimeSession>>> result_rx;
    std::vector<ServerEntry> servers;
    std::string username;
    std::string password;
    // Every server's probe answers here, tagged with the server's index.
    chan::Receiver<api::ProbeResult> probe_rx;
    std::vector<ProbeStatus> probe_status;
    std::optional<std::string> status_message;
    std::optional<std::chrono::steady_clock::time_point> started;
    std::uint32_t selected_server = 0;
    RuntimeChoice runtime_choice = RuntimeChoice::Auto;
    // The spinners' clock: kSpinnerTick steps since the screen came up, so they turn at one
    // pace however often the loop wakes.
    std::uint64_t ticks = 0;
    std::chrono::steady_clock::time_point shown_since = std::chrono::steady_clock::now();
    // Rung by every probe answer and by the attempt's result: the event loop sleeps on it.
    std::shared_ptr<const Waker> waker = std::make_shared<const Waker>();
    bool selection_moved = false;
    bool show_password = false;
    bool in_progress = false;
    bool auto_login_tried = false;
    bool auto_login = false;
    LoginFocus focus = LoginFocus::Username;
    LoginFn login_fn;  // empty: the real admin service
};

struct App {
    // Links to the data layer, set at login.
    std::optional<chan::Sender<CancelRequest>> kill_tx;
    std::optional<chan::Sender<std::uint64_t>> arena_tx;
    std::optional<chan::Sender<std::monostate>> worker_link;

    LoginModel login;
    DashboardView view;

    std::string status_label;
    std::vector<WorkerThread> worker_threads;
    std::shared_ptr<DashboardState> hub;
    std::uint64_t market_capacity = 100000;
    // A replay's position and pace, which its keys move; none in a live run.
    std::shared_ptr<ReplayClock> replay;
    // Where the session is recorded from login on; none: not recorded.
    std::optional<RecordPlan> record;
    bool quit_requested = false;
    // The signal that ended the run (SIGTERM, SIGHUP), 0 for none: the process ends by it
    // once the workers have stopped and said what they left unfinished.
    int exit_signal = 0;

    App();
    ~App();
    // Takes over a data layer that was started for `user`: the dashboard from now on.
    void attach(DataLayer layer, std::string user);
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
    // When the loop must wake for the probe even if nothing else happens (an idle loop sleeps
    // on its input alone); none by default.
    virtual std::optional<std::chrono::steady_clock::time_point> due() const {
        return std::nullopt;
    }
    // Around every frame drawn once the dashboard state exists.
    virtual void before_draw(const DashboardState&) {}
    virtual void frame_written(std::uint64_t /*bytes*/) {}
};

// Runs until the user quits (a value), or the terminal or a worker the dashboard cannot live
// without fails (the error).
Result<void> run_event_loop(term::Terminal& terminal, App& app, const std::string& log_path,
                            LoopProbe* probe = nullptr);

}  // namespace zx::tui
