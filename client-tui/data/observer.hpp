#pragma once
// The observer thread: the user's own fills, holdings and order rejections as dashboard events.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "client-api/feed/records.hpp"
#include "client-api/observer/obs_client.hpp"
#include "client-api/session/runtime_session.hpp"
#include "client-tui/data/asset_labels.hpp"
#include "client-tui/data/dashboard_state.hpp"
#include "common/channel.hpp"

namespace zx::tui {

// Own fills forwarded per pass at most; holdings and acknowledgements are taken whole.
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
    // `names` names the assets in the lines it writes.
    explicit ObsForwarder(OrderWatch* watch = nullptr, AssetLabels names = {})
        : watch_(watch), names_(std::move(names)) {}
    // One overload per observer record (the thread and the replay call them alike), so a record
    // added to the observer's list does not compile until it is forwarded.
    void forward(const api::FillReport& f, std::vector<DataEvent>& out);
    void forward(const api::PortfolioUpdate& u, std::vector<DataEvent>& out);
    // Only rejections become a line; every acknowledgement is counted.
    void forward(const api::OrderAck& a, std::vector<DataEvent>& out);
    ev::Log stats() const;
    const ObsCounts& counts() const { return counts_; }

  private:
    ObsCounts counts_;
    OrderWatch* watch_;
    AssetLabels names_;
};

struct ObserverTiming {
    std::chrono::milliseconds stats_period{10000};
    // The longest the thread sleeps on its queues before it looks at the stop signal.
    std::chrono::milliseconds stop_check{100};
    // Between attempts when the stream is lost or cannot be opened: doubling up to the most.
    std::chrono::milliseconds initial_backoff{1000};
    std::chrono::milliseconds max_backoff{30000};
    // The service answers no login: one that sends a message, or keeps the stream open this
    // long, was accepted; one closed before that was refused.
    std::chrono::milliseconds login_settle{2000};
    api::ObsClientOptions client{};
};

// Connects to `endpoint` and forwards until `stop` is signalled; a stream that breaks or
// cannot be opened is tried again with a back-off, and the dashboard is told while it is lost.
void run_observer(chan::Receiver<std::monostate>& stop, const api::RuntimeSession& session,
                  std::string_view endpoint, DashboardState& state,
                  const ObserverTiming& timing = {});

void run_observer_thread(chan::Receiver<std::monostate> stop, api::RuntimeSession session,
                         std::shared_ptr<DashboardState> state);

}  // namespace zx::tui
