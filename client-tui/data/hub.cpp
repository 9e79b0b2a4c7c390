/*
 * Fills the shared state from the login session, then starts the worker threads around it and
 * hands back the channel ends that steer them. The session's facts are written straight into the
 * data under the write lock before any worker exists; later news travels as events that the
 * aggregator applies. The aggregator, observer and cancel handler start for every session, the
 * market and arena workers only when the runtime offers their endpoint. Each worker holds its own
 * clone of the one stop receiver, so a single sender ends them together.
 */
#include "client-tui/data/hub.hpp"

#include <memory>

#include <fmt/format.h>

#include "client-api/log/logger.hpp"
#include "client-tui/data/aggregator.hpp"
#include "client-tui/data/arena.hpp"
#include "client-tui/data/cancel_handler.hpp"
#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/data/market.hpp"
#include "client-tui/data/observer.hpp"
#include "client-tui/data/recorded.hpp"

namespace zx::tui {

void populate_from_session(DashboardData& d, const api::RuntimeSession& session) {
    for (const auto& asset : session.assets) {
        d.asset_names[asset.asset_id] = asset.symbol;
        d.portfolio_assets.insert(asset.asset_id);
        // emplace keeps a row that is already there, while the assignments around it overwrite:
        // should an asset id come twice, the last symbol and spec win and the first row stays.
        d.portfolios.emplace(asset.asset_id, PortfolioRow{.asset_id = asset.asset_id});
        d.asset_info[asset.asset_id] = asset.spec;
        // The description is optional and need not be an object. Its two texts are taken
        // separately, so one can be missing without losing the other.
        if (asset.description && asset.description->is_object()) {
            if (const auto* name = asset.description->find_string("name")) {
                d.asset_titles[asset.asset_id] = *name;
            }
            if (const auto* detail = asset.description->find_string("detail")) {
                d.asset_details[asset.asset_id] = *detail;
            }
        }
    }
    d.arena_runtime = session.kind == api::RuntimeKind::Arena;
    // Comes after the loop so that "BANK" replaces a symbol the asset list gave the same id. No
    // portfolio row is added here: the bank has one only if it was also among the session's
    // assets.
    if (session.bank_asset_id) {
        d.bank_asset_id = session.bank_asset_id;
        d.asset_names[*session.bank_asset_id] = "BANK";
        d.portfolio_assets.insert(*session.bank_asset_id);
    }
    // Has to follow the inserts above, since the totals are built from the rows present at this
    // moment.
    revalue_holdings(d);
}

namespace {

std::string arena_text(const std::optional<std::string>& endpoint) {
    if (!endpoint) return "None";
    return fmt::format("Some(\"{}\")", *endpoint);
}

}  // namespace

DataLayer start_data_layer(const api::RuntimeSession& session, const ServerEntry& server,
                           const std::string& username,
                           std::shared_ptr<api::rec::Recorder> recorder) {
    auto state = std::make_shared<DashboardState>();
    if (recorder) {
        // Offered before the state gets the recorder. The workers take their taps from the state,
        // so nothing they receive can be recorded ahead of the login's answer.
        const std::string answer = encode_discovery(session);
        recorder->offer(api::rec::Source::Discovery, std::as_bytes(std::span(answer)));
        log::info("zentrivox_tui::data", "Recording to {}", recorder->path().string());
        state->set_recorder(std::move(recorder));
    }
    {
        auto lock = state->write_lock();
        populate_from_session(state->data(), session);
    }
    const auto& endpoints = session.runtime.endpoints;
    FeedHealth& health = *state->feed_health();
    health[Feed::Relay].set_offered(endpoints.market_relay.has_value());
    health[Feed::Arena].set_offered(endpoints.arena_service.has_value());
    state->send(ev::Log{LogLevel::Info,
                        fmt::format("Logged in as {} -> {}", username, server.auth_endpoint)});
    state->send(
        ev::Log{LogLevel::Info, fmt::format("  Arena: {}", arena_text(endpoints.arena_service))});

    auto [stop_tx, stop_rx] = chan::bounded<std::monostate>(1);
    // Both queues are bounded: with 32 cancel requests waiting, the try_send in
    // trigger_kill_switch loses the next one instead of blocking the key press.
    auto [kill_tx, kill_rx] = chan::bounded<CancelRequest>(32);
    auto [arena_tx, arena_rx] = chan::bounded<std::uint64_t>(16);

    std::vector<WorkerThread> threads;
    // A worker that fails says so in the event log; the aggregator, which would apply that
    // line, ends the run instead.
    const auto report = [events = state->sender()](const std::string& line) {
        (void)events.try_send(ev::Log{LogLevel::Err, line});
    };
    // The event loop sleeps until the aggregator wakes it: without one, it must be woken to
    // see the failure.
    const auto wake_loop = [state](const std::string&) { state->ui_waker().notify(); };
    threads.push_back(spawn_worker(
        "tui-aggregator", "Failed to spawn aggregator thread", true,
        [stop = stop_rx.clone(), state]() mutable { run_aggregator(std::move(stop), state); },
        wake_loop));
    if (endpoints.market_relay) {
        log::info("zentrivox_tui::data", "Market data: TCP relay {}", *endpoints.market_relay);
        // The closure owns its stop clone, its endpoint string and a share of the state, because
        // the thread runs on after this function's references are gone.
        threads.push_back(spawn_worker(
            "tui-market", "Failed to spawn market thread", false,
            [stop = stop_rx.clone(), relay = *endpoints.market_relay, state]() mutable {
                run_market_thread(std::move(stop), std::move(relay), state);
            },
            report));
    } else {
        state->send(ev::Log{LogLevel::Warn, "Selected runtime does not advertise a market relay"});
    }
    if (const auto& r = state->recorder()) {
        state->send(ev::Log{LogLevel::Info, fmt::format("Recording to {}", r->path().string())});
    }

    threads.push_back(spawn_worker(
        "tui-obs", "Failed to spawn obs thread", false,
        [stop = stop_rx.clone(), session, state]() mutable {
            run_observer_thread(std::move(stop), std::move(session), state);
        },
        report));
    threads.push_back(spawn_worker(
        "tui-cancel", "Failed to spawn cancel handler thread", false,
        [stop = stop_rx.clone(), rx = std::move(kill_rx), session, events = state->sender(),
         watch = state->order_watch(), health = state->feed_health(),
         record = state->record_tap()]() mutable {
            run_cancel_handler(std::move(stop), std::move(rx), std::move(session),
                               std::move(events), std::move(watch), std::move(health),
                               std::move(record));
        },
        report));
    // Without an arena service arena_rx is moved nowhere and ends with this function, so the
    // arena_tx handed back then has no receiver.
    if (endpoints.arena_service) {
        ArenaThreadArgs args{stop_rx.clone(), *endpoints.arena_service, session.token,
                             session.user_id, std::move(arena_rx),      state};
        threads.push_back(spawn_worker(
            "tui-arena", "Failed to spawn arena thread", false,
            [args = std::move(args)]() mutable { run_arena_thread(std::move(args)); }, report));
    }

    // The caller must keep the stop sender for as long as the workers should run, and drop it
    // before joining them; joined first, they would have seen no signal to end.
    return DataLayer{std::move(state), std::move(kill_tx), std::move(arena_tx), std::move(stop_tx),
                     std::move(threads)};
}

}  // namespace zx::tui
