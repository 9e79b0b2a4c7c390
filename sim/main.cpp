// zentrivox-sim: a local stand-in for the platform, serving on 127.0.0.1 only.

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "sim/admin_service.hpp"
#include "sim/arena_service.hpp"
#include "sim/config.hpp"
#include "sim/demo_account.hpp"
#include "sim/demo_robot.hpp"
#include "sim/directory.hpp"
#include "sim/market_relay.hpp"
#include "sim/observer_service.hpp"
#include "sim/runtimes.hpp"
#include "sim/trading_ingress.hpp"

// Builds the simulator from the command line, then waits for a stop signal and shuts the services
// down. Start-up follows the dependencies: the directory comes first, then the admin service and
// market relays, then the arena service that opens markets on a relay, and last the demo accounts
// with the robot, observers and trading ingresses that share them. A service that fails to start
// ends the program with exit code 1. Ownership stays in local variables here, so their order of
// declaration also decides the order of destruction.
int main(int argc, char** argv) {
    using namespace zx::sim;
    auto cmd = parse_command_line(argc, argv);
    // Without a configuration there is nothing to run, and the parser has already chosen the exit
    // code.
    if (!cmd.config) return cmd.exit_code;
    const SimConfig& cfg = *cmd.config;

    // Worker threads inherit this mask, so only the sigwait below sees these signals.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // Must come before the first service starts: a thread created earlier would keep these signals
    // unblocked, and one delivered there would end the process without the orderly stop below.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    // The ports handed to the services below are taken from this one plan, so moving the admin
    // port is the way to move them together.
    auto ports = PortPlan::from_admin(cfg.admin_port);
    auto directory =
        std::make_shared<Directory>(cfg.users, build_runtimes(ports, cfg.arena), cfg.sessions_file);
    // Captures nothing, so the copies given to the services do not depend on any local variable of
    // main.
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

    // The exchange's relay streams its listed assets; the arena runtime's relay starts empty
    // and carries each arena's market once one is added.
    std::vector<std::unique_ptr<MarketRelay>> market_relays;
    for (const auto& rt : directory->runtimes()) {
        // Every runtime other than the arena one gets the exchange's port and markets, so this
        // choice fits a single exchange runtime. Adding the runtime id to the seed gives each
        // relay its own seed, and the synthetic load goes to the exchange's relay alone.
        const bool arena = rt.descriptor.target.runtime_id == kArenaRuntimeId;
        RelayConfig rc{.port = arena ? ports.arena_relay : ports.exchange_relay,
                       .seed = cfg.market_seed + rt.descriptor.target.runtime_id,
                       .snapshot_rate = cfg.snapshot_rate,
                       .load = arena ? LoadProfile{} : cfg.load};
        auto relay =
            MarketRelay::start(rc, arena ? std::vector<MarketSpec>{} : exchange_markets(), log);
        if (!relay) {
            fmt::print(stderr, "zentrivox-sim: market relay on 127.0.0.1:{}: {}\n", rc.port,
                       relay.error().to_string());
            return 1;
        }
        fmt::print(stderr, "zentrivox-sim: market relay for runtime {} on 127.0.0.1:{}\n",
                   rt.descriptor.target.runtime_id, (*relay)->port());
        market_relays.push_back(std::move(*relay));
    }

    // The arena service opens and closes its arenas' markets on the arena runtime's relay.
    std::unique_ptr<TcpServer> arena_service;
    if (const SimRuntime* rt = directory->runtime(kArenaRuntimeId)) {
        MarketRelay* relay = nullptr;
        // The relays are kept without their runtime ids, so the arena's is recognised by its port.
        // If none matches, both market callbacks stay unset.
        for (auto& r : market_relays)
            if (r->port() == ports.arena_relay) relay = r.get();
        ArenaServiceConfig ac;
        ac.port = ports.arena_service;
        ac.runtime = rt->descriptor.target;
        ac.ingress = rt->descriptor.endpoints.arena_ingress.value_or("");
        ac.ingress_port = ports.arena_ingress;
        ac.market_data_base = static_cast<std::uint16_t>(ports.market_data_base + 50);
        ac.faults = {cfg.arena_list_error, cfg.arena_destroy_unknown};
        ArenaMarkets markets;
        if (relay) {
            // The callbacks hold a plain pointer to the relay. It stays good because the relay is
            // a heap object that does not move with its unique_ptr, and because market_relays is
            // declared before arena_service and so is destroyed after it.
            markets.open = [relay](const MarketSpec& m) { relay->add_market(m); };
            markets.close = [relay](std::uint64_t asset) { relay->remove_market(asset); };
        }
        auto book = std::make_shared<ArenaBook>(ac, std::move(markets));
        // The seeding comes after the callbacks are in place and before the service starts. It
        // needs at least one configured user, as front() has no meaning on an empty list.
        book->seed_demo(cfg.users.front().user_id);
        auto started = start_arena_service(book, directory, log);
        if (!started) {
            fmt::print(stderr, "zentrivox-sim: arena service on 127.0.0.1:{}: {}\n", ac.port,
                       started.error().to_string());
            return 1;
        }
        fmt::print(stderr, "zentrivox-sim: arena service on 127.0.0.1:{}\n", (*started)->port());
        arena_service = std::move(*started);
    }

    // One set of demo accounts behind every runtime's observer (and trading ingress); the
    // robot trades them against what the relays show.
    AccountSettings account_settings;
    // Only the exchange's assets are given to the accounts to trade; fills and holdings from other
    // markets reach a user through DemoAccounts::forward(). Without an exchange runtime the asset
    // list stays empty.
    if (const SimRuntime* exchange = directory->runtime(kExchangeRuntimeId)) {
        for (const auto& a : exchange->assets)
            account_settings.assets.push_back(TradedAsset::from(a));
        account_settings.bank_asset_id = exchange->bank_asset_id;
    }
    // The fixed seed does not depend on the market seed, so changing the market leaves the robot's
    // own seed as it was.
    auto accounts = std::make_shared<DemoAccounts>(account_settings, /*seed=*/1);
    // Under a synthetic load the robot stays off the relays, so that the load schedule starts
    // with the client being measured.
    std::vector<std::string> relays;
    for (const auto& rt : directory->runtimes()) {
        // With a load active this leaves the list empty at the first runtime. The robot is still
        // started below and gives the accounts their turns, but it opens no relay connection and
        // passes them no market data.
        if (cfg.load.active()) break;
        if (rt.descriptor.endpoints.market_relay) {
            relays.push_back(*rt.descriptor.endpoints.market_relay);
        }
    }
    // The accounts get a turn about every 500 milliseconds, while the robot empties its queues
    // roughly every 20, so quotes are fresh when a turn comes.
    auto robot = DemoRobot::start(accounts, relays, std::chrono::milliseconds(500));
    if (!robot) {
        fmt::print(stderr, "zentrivox-sim: demo robot: {}\n", robot.error().to_string());
        return 1;
    }
    std::vector<std::unique_ptr<ObserverService>> observers;
    for (const auto& rt : directory->runtimes()) {
        ObserverConfig oc;
        oc.runtime_id = rt.descriptor.target.runtime_id;
        oc.arena = rt.descriptor.kind == zx::api::RuntimeKind::Arena;
        oc.port = oc.arena ? ports.arena_observer : ports.exchange_observer;
        // All observers receive the same accounts object, so a user's holdings and orders agree
        // whichever runtime's observer is asked, and a cancel through an ingress shows up on the
        // observer streams.
        auto observer = ObserverService::start(oc, directory, accounts, log);
        if (!observer) {
            fmt::print(stderr, "zentrivox-sim: observer service on 127.0.0.1:{}: {}\n", oc.port,
                       observer.error().to_string());
            return 1;
        }
        fmt::print(stderr, "zentrivox-sim: observer service for runtime {} on 127.0.0.1:{}\n",
                   oc.runtime_id, (*observer)->port());
        observers.push_back(std::move(*observer));
    }

    // The values are matched by position, and the first four are plain switches, so a changed
    // order in IngressFlags would compile here and quietly swap their effects.
    const IngressFlags ingress_flags{cfg.ingress_reject_cancels,
                                     cfg.ingress_answer_first_cancel,
                                     cfg.ingress_close_mid_batch,
                                     cfg.ingress_foreign_report,
                                     std::chrono::milliseconds(cfg.ingress_answer_delay_ms),
                                     std::chrono::milliseconds(cfg.ingress_snapshot_delay_ms)};
    auto ingresses = start_trading_ingresses(directory, accounts, ingress_flags, log);
    if (!ingresses) {
        fmt::print(stderr, "zentrivox-sim: {}\n", ingresses.error().to_string());
        return 1;
    }
    for (const auto& i : *ingresses) {
        fmt::print(stderr, "zentrivox-sim: trading ingress for book {} on 127.0.0.1:{}\n",
                   i->book_id(), i->port());
    }

    if (cfg.generated_demo) {
        // A password made for this run only, shown once to whoever started the simulator.
        fmt::print(stderr, "zentrivox-sim: no users given; demo account for this run: demo / {}\n",
                   cfg.users.front().password);
    }
    std::fflush(stderr);

    int sig = 0;
    // The main thread sleeps here for the life of the simulator. A signal that arrived during
    // start-up is still pending because it was blocked, so it ends this wait at once.
    sigwait(&stop_signals, &sig);
    fmt::print(stderr, "zentrivox-sim: stopping\n");
    (*admin)->stop();
    // Empty when the directory has no arena runtime.
    if (arena_service) arena_service->stop();
    for (auto& o : observers)
        o->stop();
    for (auto& i : *ingresses)
        i->stop();
    (*robot)->stop();
    // The relays stop last because the others lean on them: the arena service's callbacks call
    // into one, and the robot's receivers read from them.
    for (auto& r : market_relays)
        r->stop();
    return 0;
}
