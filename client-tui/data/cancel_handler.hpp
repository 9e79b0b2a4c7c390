#pragma once
// The cancel handler thread: carries out kill-switch requests over per-asset trading connections.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <variant>

#include "client-api/session/runtime_session.hpp"
#include "client-api/trading/connection.hpp"
#include "client-tui/app.hpp"
#include "client-tui/data/dashboard_state.hpp"
#include "common/channel.hpp"
#include "common/error.hpp"

namespace zx::tui {

inline constexpr std::chrono::seconds kCancelAnswerWait{3};
// How often a wait for an answer looks at the stop signal: a quit never waits for a slow server.
inline constexpr std::chrono::milliseconds kCancelStopCheck{50};
// How long an idle handler sleeps on its requests before it looks at the stop signal.
inline constexpr std::chrono::milliseconds kCancelIdleStopCheck{100};

// Cancels every resting order of the user on one asset per request, and reports how it went
// as dashboard events. Keeps one connection per asset until a cancellation on it fails.
class CancelHandler {
  public:
    // `stopping` tells whether the program is shutting down; the handler then sends nothing
    // more, and the request under way ends with its unconfirmed command named.
    CancelHandler(api::RuntimeSession session, chan::Sender<DataEvent> events,
                  std::function<bool()> stopping = {});

    void handle(std::uint64_t asset_id);
    void close_all() { connections_.clear(); }
    // Latched: once true, stays true.
    bool stopping() const;

    // How a wait for an answer ended.
    enum class Wait { Answer, TimedOut, Closed, Stopping };

  private:
    // The number of confirmed cancellations, or why the request stopped.
    Result<std::uint64_t> cancel_all(api::trading::TradingConnection& c) const;
    template <class T>
    Wait await(chan::Receiver<T>& queue, std::chrono::steady_clock::time_point deadline,
               std::optional<T>& out) const;
    void log(LogLevel level, std::string text) const;
    void fail_request(std::string text) const;

    api::RuntimeSession session_;
    chan::Sender<DataEvent> events_;
    std::function<bool()> stopping_;
    mutable bool stopped_ = false;
    std::map<std::uint64_t, api::trading::TradingConnection> connections_;
};

void run_cancel_handler(chan::Receiver<std::monostate> stop, chan::Receiver<CancelRequest> requests,
                        api::RuntimeSession session, chan::Sender<DataEvent> events);

}  // namespace zx::tui
