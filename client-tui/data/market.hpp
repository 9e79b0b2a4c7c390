#pragma once
// The market thread: runs the relay receiver and turns its records into dashboard events.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "client-api/feed/relay_receiver.hpp"
#include "client-tui/data/dashboard_state.hpp"
#include "common/channel.hpp"

namespace zx::tui {

struct MarketOptions {
    std::chrono::milliseconds initial_backoff{1000};
    std::chrono::milliseconds max_backoff{30000};
    // Backoff waits are cut into steps of this length, with a stop check before each.
    std::chrono::milliseconds backoff_step{100};
    // How long the relay may stay down, once data was seen, before the receiver is replaced.
    std::chrono::milliseconds relay_down_limit{5000};
    // A connected relay that sends no book this long is said to be silent in the event log.
    std::chrono::milliseconds silent_limit{kFeedSilentLimit};
    // The longest the thread sleeps on its queues before it looks at the stop signal.
    std::chrono::milliseconds stop_check{100};
    std::size_t snapshots_per_pass = 256;
    api::RelayTiming relay;
    // Every backoff wait of the thread goes through here; empty means a real sleep.
    std::function<void(std::chrono::milliseconds)> sleep;
};

// The event each relay record becomes, for the market thread and the replay alike; a record
// added to the relay's list does not compile until it has one.
inline DataEvent relay_event(const api::BookSnapshot& s) {
    return ev::Book{BookRecord::from_snapshot(s)};
}
inline DataEvent relay_event(const api::FillReport& f) {
    return ev::ParticipantFill{f};
}
inline DataEvent relay_event(const api::TradePrint& t) {
    return ev::Trade{t};
}
inline DataEvent relay_event(const api::PortfolioUpdate& p) {
    return ev::ParticipantPortfolio{p};
}

void run_market_thread(chan::Receiver<std::monostate> stop, std::string relay_endpoint,
                       std::shared_ptr<DashboardState> state);
void run_market_thread(chan::Receiver<std::monostate> stop, std::string relay_endpoint,
                       std::shared_ptr<DashboardState> state, const MarketOptions& options);

}  // namespace zx::tui
