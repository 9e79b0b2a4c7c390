// zentrivox-sim: a local stand-in for the platform, serving on 127.0.0.1 only.

#include <signal.h>

#include <cstdio>
#include <memory>

#include <fmt/format.h>

#include "sim/admin_service.hpp"
#include "sim/config.hpp"
#include "sim/directory.hpp"
#include "sim/runtimes.hpp"

int main(int argc, char** argv) {
    using namespace zx::sim;
    auto cmd = parse_command_line(argc, argv);
    if (!cmd.config) return cmd.exit_code;
    const SimConfig& cfg = *cmd.config;

    // Worker threads inherit this mask, so only the sigwait below sees these signals.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    auto ports = PortPlan::from_admin(cfg.admin_port);
    auto directory = std::make_shared<Directory>(cfg.users, build_runtimes(ports, cfg.arena));
    auto log = [](const std::string& line) { fmt::print(stderr, "zentrivox-sim: {}\n", line); };

    auto admin = start_admin_service(directory, ports.admin, log);
    if (!admin) {
        fmt::print(stderr, "zentrivox-sim: admin service on 127.0.0.1:{}: {}\n", ports.admin,
                   admin.error().to_string());
        return 1;
    }
    fmt::print(stderr, "zentrivox-sim: admin service on 127.0.0.1:{}\n", (*admin)->port());
    for (const auto& rt : directory->runtimes()) {
        fmt::print(stderr, "zentrivox-sim: runtime {} ({}), {} book(s)\n",
                   rt.descriptor.target.runtime_id, zx::api::kind_text(rt.descriptor.kind),
                   rt.descriptor.books.size());
    }
    if (cfg.generated_demo) {
        // A password made for this run only, shown once to whoever started the simulator.
        fmt::print(stderr, "zentrivox-sim: no users given; demo account for this run: demo / {}\n",
                   cfg.users.front().password);
    }
    std::fflush(stderr);

    int sig = 0;
    sigwait(&stop_signals, &sig);
    fmt::print(stderr, "zentrivox-sim: stopping\n");
    (*admin)->stop();
    return 0;
}
