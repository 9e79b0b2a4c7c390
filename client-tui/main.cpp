// zentrivox-tui2: start-up, the full-screen run, and the ordered shutdown.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "client-api/config/client_config.hpp"
#include "client-api/config/directories.hpp"
#include "client-api/config/dotenv.hpp"
#include "client-api/log/logger.hpp"
#include "client-tui/app.hpp"
#include "client-tui/startup/cli.hpp"
#include "client-tui/startup/initial_app.hpp"
#include "client-tui/startup/replay_start.hpp"
#include "client-tui/startup/servers.hpp"
#include "common/fatal.hpp"
#include "term/console.hpp"
#include "term/terminal.hpp"

#ifdef ZX_TEST_HOOKS
#include "client-tui/test_hooks/test_hooks.hpp"
#endif

namespace {

using namespace zx;

// However the servers behave, the process ends this long after the user quits: workers still
// busy then (a connect, a request awaiting its answer) are left to the process's end.
constexpr auto kWorkerStopLimit = std::chrono::milliseconds(800);

[[noreturn]] void fatal(std::string_view message, const Error* cause = nullptr) {
    std::fflush(stdout);
    std::fflush(stderr);
    fatal_exit(cause != nullptr ? fmt::format("{}: {}", message, cause->to_string())
                                : std::string(message));
}

api::ClientConfig load_config() {
    auto loaded = api::load_client_config(api::process_env);
    if (!loaded) {
        fmt::print(stderr, "Warning: could not load Config.toml: {}\n", loaded.error().to_string());
        return {};
    }
    return loaded->value_or(api::ClientConfig{});
}

// The log file's path, or the system's reason why it could not be created.
Result<std::string> start_logging() {
    const auto dir = api::data_dir(api::process_env) / "logs";
    auto file = log::create_log_file(dir, std::chrono::system_clock::now());
    if (!file) return std::unexpected(file.error());
    auto filter =
        log::build_filter(api::process_env("ZENTRIVOX_LOG").value_or(""),
                          [](std::string_view directive, const Error& why) {
                              fmt::print(stderr, "ignoring `{}`: {}\n", directive, why.to_string());
                          });
    std::string path = file->path.string();
    if (!log::install(std::move(*file), std::move(filter))) {
        fatal("Unable to install global subscriber");
    }
    log::info("zentrivox_tui", "TUI2 started. Log: {}", path);
    return path;
}

// The screen of `rec` that --at names, printed as plain text; the exit status.
int print_screen(const std::shared_ptr<const tui::Recording>& rec, const tui::CliArgs& cli) {
    const auto at = tui::parse_replay_at(*cli.at, rec->start_ns());
    const auto size = cli.size ? tui::parse_screen_size(*cli.size) : tui::ScreenSize{};
    if (!at || !size) {
        fmt::print(stderr, "zentrivox-tui2: {}\n", (!at ? at.error() : size.error()).to_string());
        return 2;
    }
    if (!rec->ending().empty()) fmt::print(stderr, "zentrivox-tui2: {}\n", rec->ending());
    const auto screen = static_cast<tui::Screen>(cli.screen.value_or(1));
    for (std::string line : tui::screen_at(rec, *at, screen, *size)) {
        line.erase(line.find_last_not_of(' ') + 1);
        fmt::print("{}\n", line);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    api::load_dotenv_files();

    auto parsed = tui::parse_command_line(argc, argv);
    if (auto* done = std::get_if<tui::CliExit>(&parsed)) {
        std::fputs(done->out.c_str(), stdout);
        std::fputs(done->err.c_str(), stderr);
        return done->status;
    }
    const auto& cli = std::get<tui::CliArgs>(parsed);
    if (cli.config) ::setenv("ZENTRIVOX_CONFIG", cli.config->c_str(), 1);

    // A ZENTRIVOX_CONFIG_DIR set by the first pass points at one more `.env` to read.
    api::load_dotenv_files();
    const api::ClientConfig config = load_config();

    std::shared_ptr<const tui::Recording> replay;
    if (cli.replay) {
        auto opened = tui::Recording::open(*cli.replay);
        if (!opened) {
            fmt::print(stderr, "zentrivox-tui2: {}\n", opened.error().to_string());
            return 2;
        }
        replay = std::move(*opened);
        if (cli.at) return print_screen(replay, cli);
    }

    auto log_path = start_logging();
    if (!log_path) {
        fmt::print(stderr, "Error: {}\n", log_path.error().to_string());
        return EXIT_FAILURE;
    }

    tui::App app = replay ? tui::replay_app(replay) : tui::App{};
    if (!replay) {
        tui::LoginDefaults defaults;
        defaults.servers = tui::build_server_list(config);
        defaults.username = tui::resolve_username(api::process_env, config);
        defaults.password = tui::resolve_password(api::process_env);
        auto probes = tui::start_probes(defaults.servers);
        // The error already says what failed and why.
        if (!probes) fatal(probes.error().to_string());
        defaults.runtime_choice = tui::runtime_choice_of(cli.runtime);
        defaults.market_capacity = cli.market_capacity;
        defaults.record = tui::record_plan(cli.record, config);
        defaults.preselected =
            tui::match_profile(config, api::process_env("ZENTRIVOX_PROFILE").value_or(""));
        app = tui::initial_app(std::move(defaults), std::move(*probes));
    }
    if (config.ui) {
        for (const std::string& warning : tui::apply_ui_config(*config.ui, app.view))
            fmt::print(stderr, "Warning: Config.toml {}\n", warning);
    }

    // A terminal that cannot place the cursor would get a screen of stray escapes.
    if (const char* t = std::getenv("TERM");
        t == nullptr || *t == '\0' || std::strcmp(t, "dumb") == 0) {
        fmt::print(stderr,
                   "zentrivox-tui2 needs a terminal that can draw a full screen (TERM is {})\n",
                   t == nullptr || *t == '\0' ? "not set" : "dumb");
        return 2;
    }
    auto console = term::Console::open();
    if (!console) fatal("failed to initialize terminal", &console.error());
    if (auto size = (*console)->size(); !size) {
        (void)(*console)->restore();
        fatal("failed to initialize terminal", &size.error());
    }
    if (cli.mouse && (!config.ui || config.ui->mouse.value_or(true))) {
        if (auto on = (*console)->report_mouse(true); !on) {
            (void)(*console)->restore();
            fatal("failed to initialize terminal", &on.error());
        }
    }
    // A closed window or a service manager's stop lets a kill switch write its record.
    (*console)->end_in_order_on_signals();
    term::Terminal terminal(**console);

#ifdef ZX_TEST_HOOKS
    const auto probe = tui::test_hooks::from_env();
    const Result<void> run = tui::run_event_loop(terminal, app, *log_path, probe.get());
#else
    const Result<void> run = tui::run_event_loop(terminal, app, *log_path);
#endif

    // The user gets the terminal back at once; the workers are stopped after.
    if (auto restored = (*console)->restore(); !restored) {
        fmt::print(stderr, "Failed to restore terminal: {}\n", restored.error().to_string());
    }
    if (!run) fmt::print(stderr, "TUI error: {}\n", run.error().to_string());
    if (auto shown = (*console)->show_cursor(); !shown) {
        fmt::print(stderr, "Failed to show the cursor: {}\n", shown.error().to_string());
    }
    const int status = run ? EXIT_SUCCESS : EXIT_FAILURE;

    app.worker_link.reset();
    const auto started = std::chrono::steady_clock::now();
    const bool left_running = tui::join_workers(app.worker_threads, started + kWorkerStopLimit) > 0;
    // What the recording still holds goes to its file before the process ends, however it ends.
    if (app.hub && app.hub->recorder()) app.hub->recorder()->stop();
    if (app.exit_signal != 0) {
        // Ended by a signal, the process says so the way its parent expects: by that signal.
        std::fflush(stdout);
        std::fflush(stderr);
        std::signal(app.exit_signal, SIG_DFL);
        std::raise(app.exit_signal);
    }
    if (left_running) {
        // Threads still running would use what the static destructors free.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    return status;
}
