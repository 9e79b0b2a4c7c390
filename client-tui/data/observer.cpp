#include "client-tui/data/observer.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "client-api/feed/records.hpp"
#include "client-api/log/logger.hpp"
#include "client-tui/data/stop.hpp"

namespace zx::tui {
namespace {

constexpr std::string_view kTarget = "zentrivox_tui::data::fills";
using Clock = std::chrono::steady_clock;

void send_all(DashboardState& state, std::vector<DataEvent>& events) {
    for (auto& e : events)
        state.send(std::move(e));
    events.clear();
}

}  // namespace

void ObsForwarder::fill(const api::FillReport& f, std::vector<DataEvent>& out) {
    if (f.asset_id >= kArenaAssetIdMin) out.emplace_back(ev::ParticipantFill{f, true});
    out.emplace_back(ev::OwnFill{f});
    if (watch_) watch_->activity(f.asset_id);
    ++counts_.fills;
}

void ObsForwarder::portfolio(const api::PortfolioUpdate& u, std::vector<DataEvent>& out) {
    if (u.asset_id >= kArenaAssetIdMin) out.emplace_back(ev::ParticipantPortfolio{u, true});
    out.emplace_back(ev::OwnPortfolio{.asset_id = u.asset_id,
                                      .cash = u.cash,
                                      .inventory = u.inventory,
                                      .frozen_cash = u.frozen_cash,
                                      .frozen_inventory = u.frozen_inventory,
                                      .initial_cash = u.cash,
                                      .initial_inventory = u.inventory});
    ++counts_.portfolios;
}

void ObsForwarder::ack(const api::OrderAck& a, std::vector<DataEvent>& out) {
    if (a.status == api::kOrderAckRejected) {
        out.emplace_back(ev::Log{LogLevel::Warn, fmt::format("REJECTED ord={} reason={} (asset {})",
                                                             a.order_id, a.reason, a.asset_id)});
    }
    if (watch_) watch_->activity(a.asset_id);
    ++counts_.acks;
}

ev::Log ObsForwarder::stats() const {
    return ev::Log{LogLevel::Info, fmt::format("Obs stats: fills={} portfolios={} acks={}",
                                               counts_.fills, counts_.portfolios, counts_.acks)};
}

void run_observer(chan::Receiver<std::monostate>& stop, const api::RuntimeSession& session,
                  std::string_view endpoint, DashboardState& state, const ObserverTiming& timing) {
    auto client = api::ObsClient::connect(endpoint, session.token, session.user_id, timing.client);
    if (!client) {
        const std::string why = client.error().to_string();
        log::warn(kTarget, "Obs connect failed ({}): {}", endpoint, why);
        state.send(
            ev::Log{LogLevel::Warn, fmt::format("Obs connect failed ({}): {}", endpoint, why)});
        return;
    }
    log::info(kTarget, "Obs connected: {}", endpoint);
    state.send(ev::Log{LogLevel::Info, fmt::format("Obs connected: {}", endpoint)});

    ObsForwarder forwarder(state.order_watch().get());
    FeedCounters& health = (*state.feed_health())[Feed::Observer];
    health.set_state(FeedState::Connected);
    std::vector<DataEvent> out;
    auto last_stats = Clock::now();
    bool end_reported = false;
    for (;;) {
        if (stop_signalled(stop)) {
            log::info(kTarget, "Obs thread shutting down");
            return;
        }
        // Read before draining: anything queued after this wakes the wait below.
        const auto seen = client->arrivals().epoch();
        // Read before draining: whatever the reader queued before it ended is then already
        // waiting, so the end is reported after the last record, not before it.
        const auto ended = end_reported ? std::nullopt : client->end_reason();

        std::size_t fills = 0;
        for (; fills < kObsFillsPerPass; ++fills) {
            auto [f, err] = client->fills().try_recv();
            if (!f) break;
            forwarder.fill(*f, out);
        }
        while (auto u = client->holdings().try_recv().first)
            forwarder.portfolio(*u, out);
        while (auto a = client->acks().try_recv().first)
            forwarder.ack(*a, out);
        health.messages(out.size());
        send_all(state, out);

        if (ended && fills < kObsFillsPerPass) {
            // Without this line the portfolio would keep looking live.
            log::warn(kTarget, "Obs stream ended: {}", *ended);
            state.send(ev::Log{LogLevel::Warn, "Obs stream ended: " + *ended});
            end_reported = true;
            health.set_state(FeedState::Down);  // it connects once per login
        }

        const auto now = Clock::now();
        if (now - last_stats >= timing.stats_period) {
            state.send(forwarder.stats());
            last_stats = now;
        }
        if (fills == kObsFillsPerPass) continue;  // more may be waiting
        const auto until = std::min(now + timing.stop_check, last_stats + timing.stats_period);
        (void)client->arrivals().wait_until(seen, until);
    }
}

void run_observer_thread(chan::Receiver<std::monostate> stop, api::RuntimeSession session,
                         std::shared_ptr<DashboardState> state) {
    const std::string endpoint = session.runtime.endpoints.observer;
    run_observer(stop, session, endpoint, *state);
}

}  // namespace zx::tui
