#pragma once
// The cancel handler thread: carries out kill-switch requests over per-asset trading connections.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <variant>

#include "client-api/session/runtime_session.hpp"
#include "client-api/trading/connection.hpp"
#include "client-tui/app.hpp"
#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/data/order_watch.hpp"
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
// Between requests it also reads the user's order lists for the screen, on the same
// connections and the same thread, so a list is never read while a cancel is under way.
class CancelHandler {
  public:
    using Clock = std::chrono::steady_clock;

    // `stopping` tells whether the program is shutting down; the handler then sends nothing
    // more, and the request under way ends with its unconfirmed command named. `watch`, when
    // given, names the asset whose orders the screen shows and asks for its lists.
    CancelHandler(api::RuntimeSession session, chan::Sender<DataEvent> events,
                  std::function<bool()> stopping = {}, std::shared_ptr<OrderWatch> watch = {},
                  std::shared_ptr<FeedHealth> health = {});

    void handle(std::uint64_t asset_id);
    // Reads the user's resting orders on an asset (a snapshot request and nothing else) and
    // reports them as an OrderSnapshot event, or why it could not as OrderSnapshotFailed.
    void list_orders(std::uint64_t asset_id);
    // The trading feed's health: connected while any connection is open.
    void note_health() const;
    // Takes what asked for order lists since the last call and reads those whose turn came.
    void list_due_orders(Clock::time_point now);
    // When the next list waiting for its turn may be read.
    std::optional<Clock::time_point> next_list_due() const { return pace_.next_due(); }
    void close_all() { connections_.clear(); }
    // Latched: once true, stays true.
    bool stopping() const;

    // How a wait for an answer ended.
    enum class Wait { Answer, TimedOut, Closed, Stopping };

  private:
    // The asset's connection, opened if needed; null (and reported) when it cannot be.
    api::trading::TradingConnection* connection(std::uint64_t asset_id, bool for_kill);
    // The user's open orders on the connection's book; `asked_at` is when it was requested.
    Result<api::trading::ValidatedSnapshot> take_snapshot(api::trading::TradingConnection& c,
                                                          Clock::time_point& asked_at) const;
    // Cancels the snapshot's orders in order, counting the confirmed ones in `confirmed`;
    // their number, or why the request stopped.
    Result<std::uint64_t> cancel_all(api::trading::TradingConnection& c,
                                     const api::trading::ValidatedSnapshot& snapshot,
                                     std::uint64_t& confirmed) const;
    void publish_orders(std::uint64_t asset_id,
                        std::span<const api::trading::SnapshotOrder> orders) const;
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
    std::shared_ptr<OrderWatch> watch_;
    std::shared_ptr<FeedHealth> health_;
    SnapshotPace pace_;
};

void run_cancel_handler(chan::Receiver<std::monostate> stop, chan::Receiver<CancelRequest> requests,
                        api::RuntimeSession session, chan::Sender<DataEvent> events,
                        std::shared_ptr<OrderWatch> watch = {},
                        std::shared_ptr<FeedHealth> health = {});

}  // namespace zx::tui
