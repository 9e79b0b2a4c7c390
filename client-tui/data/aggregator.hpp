#pragma once
// The aggregator thread: the single writer that applies every data event to the dashboard state.

#include <chrono>
#include <memory>
#include <variant>

#include "client-tui/data/dashboard_state.hpp"
#include "common/channel.hpp"

namespace zx::tui {

inline constexpr std::size_t kAggregatorBatch = 256;
// The longest the aggregator waits for an event before it looks at the stop signal.
inline constexpr std::chrono::milliseconds kAggregatorStopCheck{100};

// Applies up to one batch of waiting events (waiting at most `wait` for the
// first) under one write lock; returns how many were applied.
std::size_t aggregate_once(DashboardState& state, std::chrono::milliseconds wait);

void run_aggregator(chan::Receiver<std::monostate> stop, std::shared_ptr<DashboardState> state);

}  // namespace zx::tui
