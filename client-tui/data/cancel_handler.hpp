#pragma once
// The cancel handler thread: carries out kill-switch requests over per-asset trading connections.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "client-api/net/tcp.hpp"
#include "client-api/record/recorder.hpp"
#include "client-api/session/runtime_session.hpp"
#include "client-api/trading/connection.hpp"
#include "client-tui/data/cancel_request.hpp"
#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/data/order_watch.hpp"
#include "common/channel.hpp"
#include "common/error.hpp"
#include "common/wakeup.hpp"

namespace zx::tui {

inline constexpr std::chrono::seconds kCancelAnswerWait{3};
// How often a wait for an answer looks at the stop signal: a quit never waits for a slow server.
inline constexpr std::chrono::milliseconds kCancelStopCheck{50};
// How long an idle handler sleeps on its requests before it looks at the stop signal.
inline constexpr std::chrono::milliseconds kCancelIdleStopCheck{100};
// A connection that neither a kill switch nor the order list on screen used for this long is
// closed: the trading server keeps no session open for nothing.
inline constexpr std::chrono::seconds kTradingIdleClose{60};
// How long a kill switch's outcome waits for room in a full events channel; it is never
// dropped for a passing backlog.
inline constexpr std::chrono::seconds kOutcomeRoomWait{2};

// What one kill switch did, order by order: written to the log file however it ends, so that
// what was sent, confirmed or left in flight survives the screen.
struct KillRecord {
    std::uint64_t asset_id = 0;
    std::vector<std::uint64_t> confirmed{};    // cancels the server confirmed
    std::optional<std::uint64_t> in_flight{};  // sent, outcome not seen
    std::vector<std::uint64_t> not_sent{};     // listed, never sent
    std::optional<std::uint64_t> rejected{};   // refused by the server
};

// The log file's line for a finished kill switch: `outcome` is how it ended.
std::string kill_record_line(const KillRecord& r, std::string_view symbol,
                             std::string_view outcome);

// A trading error as the user reads it: protocol names become words. The log file keeps the
// error itself.
std::string trading_error_words(const Error& e);

// Cancels every resting order of the user on one asset per request, and reports how it went
// as dashboard events. Keeps one connection per asset until a cancellation on it fails or it
// sits unused. Between requests it also reads the user's order lists for the screen, on the
// same connections and the same thread, so a list is never read while a cancel is under way;
// a kill switch that comes while a list is read ends that read at once and goes first.
class CancelHandler {
  public:
    using Clock = std::chrono::steady_clock;

    // `stopping` tells whether the program is shutting down; the handler then sends nothing
    // more, and the request under way ends with its unconfirmed command named. `watch`, when
    // given, names the asset whose orders the screen shows and asks for its lists.
    CancelHandler(api::RuntimeSession session, chan::Sender<DataEvent> events,
                  std::function<bool()> stopping = {}, std::shared_ptr<OrderWatch> watch = {},
                  std::shared_ptr<FeedHealth> health = {});

    // The kill-switch requests: a request waiting there ends an order-list read at once.
    void watch_requests(chan::Receiver<CancelRequest>& requests);

    // Order lists and kill-switch outcomes go to the recording too.
    void set_record_tap(api::rec::RecordTap tap) { record_ = std::move(tap); }

    void handle(const CancelRequest& request);
    void handle(std::uint64_t asset_id) { handle(CancelRequest{asset_id, 0}); }
    // Reads the user's resting orders on an asset (a snapshot request and nothing else) and
    // reports them as an OrderSnapshot event, or why it could not as OrderSnapshotFailed.
    void list_orders(std::uint64_t asset_id);
    // The trading feed's health: connected while any connection is open.
    void note_health() const;
    // Takes what asked for order lists since the last call and reads those whose turn came.
    void list_due_orders(Clock::time_point now);
    // Closes connections nothing has needed for kTradingIdleClose.
    void close_idle(Clock::time_point now);
    // When the handler next has something to do by itself: a list's turn, an idle close.
    std::optional<Clock::time_point> next_due() const;
    // Sleeps until the wake-up rings (a request, an answer, an order-list ask) or `until`.
    // Take the rings first (take_rings), then look for work, then doze: a ring that comes
    // after the look ends the doze at once.
    void doze(Clock::time_point until) const;
    void take_rings() const { wake_->drain(); }
    void close_all() { connections_.clear(); }
    // Latched: once true, stays true.
    bool stopping() const;
    bool connected(std::uint64_t asset_id) const { return connections_.contains(asset_id); }

    // How a wait for an answer ended.
    enum class Wait { Answer, TimedOut, Closed, Stopping, Abandoned };

  private:
    struct Link {
        api::trading::TradingConnection connection;
        Clock::time_point used;
    };

    // The asset's connection, opened if needed; null (and reported) when it cannot be. An
    // order-list read's opening gives way to a kill switch (`abandoned` is then set).
    api::trading::TradingConnection* connection(std::uint64_t asset_id, bool for_kill,
                                                std::uint64_t seq, bool* abandoned = nullptr);
    // The user's open orders on the connection's book; `asked_at` is when it was requested.
    // `abandonable`: a waiting kill request ends the wait (Wait::Abandoned, as the error).
    Result<api::trading::ValidatedSnapshot> take_snapshot(api::trading::TradingConnection& c,
                                                          Clock::time_point& asked_at,
                                                          bool abandonable, bool* abandoned);
    // Cancels the snapshot's orders in order, each one's fate in `record`; their number, or
    // why the request stopped.
    Result<std::uint64_t> cancel_all(api::trading::TradingConnection& c,
                                     const api::trading::ValidatedSnapshot& snapshot,
                                     KillRecord& record) const;
    void publish_orders(std::uint64_t asset_id,
                        std::span<const api::trading::SnapshotOrder> orders) const;
    template <class Take>
    Wait await(Clock::time_point deadline, bool abandonable, Take&& take) const;
    bool kill_waiting() const;
    void log(LogLevel level, std::string text) const;
    // A kill switch's outcome: never dropped for a full channel (waits kOutcomeRoomWait).
    void send_outcome(DataEvent e) const;
    void fail_request(std::string text, std::uint64_t seq) const;
    void list_failed(std::uint64_t asset_id, const Error& why);
    std::string symbol(std::uint64_t asset_id) const;
    std::string asset_name(std::uint64_t asset_id) const;  // "IRON #7", or "#7"
    std::string asset_ref(std::uint64_t asset_id) const;   // "IRON, asset 7", or "asset 7"

    api::RuntimeSession session_;
    chan::Sender<DataEvent> events_;
    api::rec::RecordTap record_;
    std::function<bool()> stopping_;
    mutable bool stopped_ = false;
    std::map<std::uint64_t, Link> connections_;
    std::shared_ptr<OrderWatch> watch_;
    std::shared_ptr<FeedHealth> health_;
    std::shared_ptr<const Waker> wake_;
    chan::Receiver<CancelRequest>* requests_ = nullptr;
    SnapshotPace pace_;
};

void run_cancel_handler(chan::Receiver<std::monostate> stop, chan::Receiver<CancelRequest> requests,
                        api::RuntimeSession session, chan::Sender<DataEvent> events,
                        std::shared_ptr<OrderWatch> watch = {},
                        std::shared_ptr<FeedHealth> health = {}, api::rec::RecordTap record = {});

}  // namespace zx::tui
