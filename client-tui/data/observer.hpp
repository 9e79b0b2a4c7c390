#pragma once
// The observer thread: the user's own fills, holdings and order rejections as dashboard events.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

#include "client-api/feed/records.hpp"
#include "client-api/observer/obs_client.hpp"
#include "client-api/session/runtime_session.hpp"
#include "client-tui/data/dashboard_state.hpp"
#include "common/channel.hpp"

namespace zx::tui {

inline constexpr std::size_t kObsFillsPerPass = 64;

struct ObsCounts {
    std::uint64_t fills = 0;
    std::uint64_t portfolios = 0;
    std::uint64_t acks = 0;
};

// Maps observer records to the events the aggregator applies, counting what it saw. Own
// fills and acknowledgements also tell `watch` (when given) that an order list may have moved.
class ObsForwarder {
  public:
    explicit ObsForwarder(OrderWatch* watch = nullptr) : watch_(watch) {}
    void fill(const api::FillReport& f, std::vector<DataEvent>& out);
    void portfolio(const api::PortfolioUpdate& u, std::vector<DataEvent>& out);
    // Only rejections become a line; every acknowledgement is counted.
    void ack(const api::OrderAck& a, std::vector<DataEvent>& out);
    ev::Log stats() const;
    const ObsCounts& counts() const { return counts_; }

  private:
    ObsCounts counts_;
    OrderWatch* watch_;
};

struct ObserverTiming {
    std::chrono::milliseconds stats_period{10000};
    // The longest the thread sleeps on its queues before it looks at the stop signal.
    std::chrono::milliseconds stop_check{100};
    api::ObsClientOptions client{};
};

// Connects once to `endpoint`, then forwards until `stop` is signalled. A failed connect
// ends it at once.
void run_observer(chan::Receiver<std::monostate>& stop, const api::RuntimeSession& session,
                  std::string_view endpoint, DashboardState& state,
                  const ObserverTiming& timing = {});

void run_observer_thread(chan::Receiver<std::monostate> stop, api::RuntimeSession session,
                         std::shared_ptr<DashboardState> state);

}  // namespace zx::tui
