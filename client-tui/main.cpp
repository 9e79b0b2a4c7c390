// zentrivox-tui2: start-up, the full-screen run, and the ordered shutdown.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "client-api/config/client_config.hpp"
#include "client-api/config/directories.hpp"
#include "client-api/config/dotenv.hpp"
#include "client-api/log/logger.hpp"
#include "client-tui/app.hpp"
#include "client-tui/startup/cli.hpp"
#include "client-tui/startup/initial_app.hpp"
#include "client-tui/startup/servers.hpp"
#include "term/console.hpp"
#include "term/terminal.hpp"

namespace {

using namespace zx;

[[noreturn]] void fatal(std::string_view message, const Error* cause = nullptr) {
    if (cause != nullptr) {
        fmt::print(stderr, "{}: {}\n", message, cause->to_string());
    } else {
        fmt::print(stderr, "{}\n", message);
    }
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

api::ClientConfig load_config() {
    auto loaded = api::load_client_config(api::process_env);
    if (!loaded) {
        fmt::print(stderr, "Warning: could not load Config.toml: {}\n", loaded.error().message());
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

void join_workers(tui::App& app) {
    std::vector<tui::WorkerThread> threads = std::move(app.worker_threads);
    app.worker_threads.clear();
    for (auto& worker : threads) {
        const std::string name = worker.name.empty() ? "unknown" : worker.name;
        log::info("zentrivox_tui::app", "Joining thread: {}", name);
        try {
            worker.handle.join();
        } catch (const std::system_error&) {
            log::warn("zentrivox_tui::app", "Thread {} panicked during shutdown", name);
        }
    }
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

    auto log_path = start_logging();
    if (!log_path) {
        fmt::print(stderr, "Error: {}\n", log_path.error().to_string());
        return EXIT_FAILURE;
    }

    tui::LoginDefaults defaults;
    defaults.servers = tui::build_server_list(config);
    defaults.username = tui::resolve_username(api::process_env, config);
    defaults.password = tui::resolve_password(api::process_env);
    auto probes = tui::start_probes(defaults.servers);
    if (!probes) fatal("failed to spawn thread", &probes.error());
    defaults.runtime_choice = tui::runtime_choice_of(cli.runtime);
    defaults.market_capacity = cli.market_capacity;
    defaults.preselected =
        tui::match_profile(config, api::process_env("ZENTRIVOX_PROFILE").value_or(""));
    tui::App app = tui::initial_app(std::move(defaults), std::move(*probes));

    auto console = term::Console::open();
    if (!console) fatal("failed to initialize terminal", &console.error());
    if (auto size = (*console)->size(); !size) {
        (void)(*console)->restore();
        fatal("failed to initialize terminal", &size.error());
    }
    term::Terminal terminal(**console);

    const Result<void> run = tui::run_event_loop(terminal, app, *log_path);

    app.worker_link.reset();
    join_workers(app);
    if (auto restored = (*console)->restore(); !restored) {
        fmt::print(stderr, "Failed to restore terminal: {}\n", restored.error().to_string());
    }
    if (!run) fmt::print(stderr, "TUI error: {}\n", run.error().to_string());
    if (auto shown = (*console)->show_cursor(); !shown) {
        fmt::print(stderr, "Failed to show the cursor: {}\n", shown.error().to_string());
    }
    return run ? EXIT_SUCCESS : EXIT_FAILURE;
}
