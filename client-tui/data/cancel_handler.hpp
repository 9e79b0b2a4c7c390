#pragma once
// The cancel handler thread: carries out kill-switch requests over per-asset trading connections.

#include <chrono>
#include <cstdint>
#include <map>
#include <variant>

#include "client-api/session/runtime_session.hpp"
#include "client-api/trading/connection.hpp"
#include "client-tui/app.hpp"
#include "client-tui/data/dashboard_state.hpp"
#include "common/channel.hpp"
#include "common/error.hpp"

namespace zx::tui {

inline constexpr std::chrono::seconds kCancelAnswerWait{3};

// Cancels every resting order of the user on one asset per request, and reports how it went
// as dashboard events. Keeps one connection per asset until a cancellation on it fails.
class CancelHandler {
  public:
    CancelHandler(api::RuntimeSession session, chan::Sender<DataEvent> events);

    void handle(std::uint64_t asset_id);
    void close_all() { connections_.clear(); }

  private:
    // The number of confirmed cancellations, or why the request stopped.
    Result<std::uint64_t> cancel_all(api::trading::TradingConnection& c) const;
    void log(LogLevel level, std::string text) const;
    void fail_request(std::string text) const;

    api::RuntimeSession session_;
    chan::Sender<DataEvent> events_;
    std::map<std::uint64_t, api::trading::TradingConnection> connections_;
};

void run_cancel_handler(chan::Receiver<std::monostate> stop, chan::Receiver<CancelRequest> requests,
                        api::RuntimeSession session, chan::Sender<DataEvent> events);

}  // namespace zx::tui
