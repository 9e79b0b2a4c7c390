#include "client-tui/data/aggregator.hpp"

#include <vector>

#include "client-api/log/logger.hpp"
#include "client-tui/data/stop.hpp"

namespace zx::tui {

std::size_t aggregate_once(DashboardState& state, std::chrono::milliseconds wait) {
    std::vector<DataEvent> batch;
    auto& rx = state.receiver();
    auto [first, err] = rx.recv_timeout(wait);
    if (!first) return 0;
    batch.push_back(std::move(*first));
    while (batch.size() < kAggregatorBatch) {
        auto [next, e] = rx.try_recv();
        if (!next) break;
        batch.push_back(std::move(*next));
    }
    bool changed = false;
    {
        auto lock = state.write_lock();
        for (auto& e : batch)
            changed = apply_event(state.data(), std::move(e)) || changed;
    }
    // After the unlock: a reader that sees the new value sees the whole batch. A batch that
    // changed nothing on screen draws nothing.
    if (changed) {
        state.bump_generation();
        state.ui_waker().notify();
    }
    return batch.size();
}

void run_aggregator(chan::Receiver<std::monostate> stop, std::shared_ptr<DashboardState> state) {
    log::info("zentrivox_tui::data", "Aggregator thread started");
    while (!stop_signalled(stop)) {
        // Asleep until an event comes; the stop is seen within one wait.
        aggregate_once(*state, kAggregatorStopCheck);
    }
    log::info("zentrivox_tui::data", "Aggregator thread shutting down");
}

}  // namespace zx::tui
