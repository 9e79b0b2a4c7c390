/*
 * Carries out kill-switch requests and reads order lists on one thread, sharing one trading
 * connection per asset. A request passes through a connection, a snapshot of resting orders and
 * one cancel at a time, then comes out as dashboard events, a log line and a recording entry. A
 * list read takes the same path but stops after the snapshot, and it gives way when a kill request
 * is waiting. Requests, list asks and server answers ring one shared waker, so each loop must
 * drain the rings first, then look for work, then sleep. Failures drop the connection, so later
 * work on that asset starts on a fresh one.
 */
#include "client-tui/data/cancel_handler.hpp"

#include <poll.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "client-api/log/logger.hpp"
#include "client-tui/data/recorded.hpp"
#include "client-tui/data/stop.hpp"
#include "common/wall_clock.hpp"

namespace zx::tui {
namespace {

namespace trading = api::trading;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kCancelLogTarget = "zentrivox_tui::data::fills";

// Results are delivered only while a request waits for them, so ordinary traffic between
// requests cannot pile up and stop the connection. Receipts are taken from the first cancel
// on: before it none can answer the request, and a burst of them could fill the queue while
// the snapshot is awaited.
class Subscription {
  public:
    // Holds a reference, so the connection must outlive this object. Callers erase a connection
    // only after the function that subscribed has returned.
    Subscription(trading::TradingConnection& c, trading::ResultQueue q) : c_(c), q_(q) {
        c_.subscribe(q_, true);
    }
    ~Subscription() { c_.subscribe(q_, false); }
    // A copy would switch the queue off when it died, while the first object still waited on it.
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

  private:
    trading::TradingConnection& c_;
    trading::ResultQueue q_;
};

// None means still waiting; the cancel loop runs until one of the other two is set or the wait
// itself fails.
enum class Answer { None, Confirmed, Rejected };

template <class T>
void drop_waiting(chan::Receiver<T>& q) {
    // Stops at the first call that yields no item, whether the queue is empty or closed; a closed
    // queue is then noticed by the next await.
    while (q.try_recv().first) {
    }
}

}  // namespace

// Parts that are empty are left out, except the confirmed count. With 5 and 6 confirmed, 7 in
// flight and 8 and 9 unsent, the line ends "; confirmed 2 (orders 5, 6); sent, unconfirmed: order
// 7; not sent: orders 8, 9".
std::string kill_record_line(const KillRecord& r, std::string_view symbol,
                             std::string_view outcome) {
    std::string line = fmt::format("Kill switch on {} (asset {}): {}", symbol, r.asset_id, outcome);
    const auto ids = [](const std::vector<std::uint64_t>& v) {
        return fmt::format("{}", fmt::join(v, ", "));
    };
    line += fmt::format("; confirmed {}", r.confirmed.size());
    if (!r.confirmed.empty()) line += fmt::format(" (orders {})", ids(r.confirmed));
    if (r.rejected) line += fmt::format("; rejected: order {}", *r.rejected);
    if (r.in_flight) line += fmt::format("; sent, unconfirmed: order {}", *r.in_flight);
    if (!r.not_sent.empty()) line += fmt::format("; not sent: orders {}", ids(r.not_sent));
    return line;
}

// Matches on the exact message texts, some of them built further down by take_snapshot and
// unanswered. Rewording one there without changing it here makes the user see the raw error from
// the last line instead.
std::string trading_error_words(const Error& e) {
    const std::string& m = e.message();
    const auto cause_has = [&](std::string_view text) {
        for (const auto& c : e.causes()) {
            if (c.find(text) != std::string::npos) return true;
        }
        return false;
    };
    if (m == "TradingReady EOF" || m.starts_with("trading EOF")) {
        return "the trading server closed the connection";
    }
    if (m == "TradingReady deadline") return "the trading server did not answer the login in time";
    if (m == "invalid TradingReady header" || m == "TradingReady scope mismatch") {
        return "the trading server answered the login with something else";
    }
    if (m == "book is not advertised by this session's runtime") {
        return "this runtime has no trading server for the asset";
    }
    if (m == "runtime grant expired") return "the session has expired; log in again";
    // 111 is Linux's ECONNREFUSED and 110, tested next, is ETIMEDOUT; the number is searched for
    // anywhere in the message because the text around it varies.
    if (m.find("os error 111") != std::string::npos) {
        return "the trading server refused the connection";
    }
    if (m.find("os error 110") != std::string::npos) {
        return "the trading server could not be reached in time";
    }
    // The message is the same for each wait that ended without an answer, so only the causes tell
    // a slow server from a broken connection.
    if (m == "snapshot unconfirmed") {
        if (cause_has("timed out")) return "the trading server did not answer in time";
        return "the connection to the trading server broke";
    }
    // Keeps what follows the prefix: "snapshot rejected reason=4" is shown as "the trading server
    // refused the request (reason=4)".
    if (constexpr std::string_view kRejected = "snapshot rejected "; m.starts_with(kRejected)) {
        return fmt::format("the trading server refused the request ({})",
                           m.substr(kRejected.size()));
    }
    return e.to_string();
}

// The waker is the watch's own when there is one, so an order-list ask ends the same sleep as a
// kill request or an answer. Its initializer reads the member watch_, which must therefore stay
// declared before wake_ in the class.
CancelHandler::CancelHandler(api::RuntimeSession session, chan::Sender<DataEvent> events,
                             std::function<bool()> stopping, std::shared_ptr<OrderWatch> watch,
                             std::shared_ptr<FeedHealth> health)
    : session_(std::move(session)),
      events_(std::move(events)),
      stopping_(std::move(stopping)),
      watch_(std::move(watch)),
      health_(std::move(health)),
      wake_(watch_ ? watch_->waker() : std::make_shared<const Waker>()) {}

// Only the address is kept, so the receiver must live as long as the handler uses it. Until this
// is called, kill_waiting stays false and no list read is abandoned for a request.
void CancelHandler::watch_requests(chan::Receiver<CancelRequest>& requests) {
    requests_ = &requests;
    requests.set_listener(wake_);
}

// With no connection at all, for instance after an idle close, the feed is reported as Down.
void CancelHandler::note_health() const {
    if (!health_) return;
    bool open = false;
    for (const auto& [asset, link] : connections_)
        open = open || !link.connection.stopped();
    (*health_)[Feed::Trading].set_state(open ? FeedState::Connected : FeedState::Down);
}

bool CancelHandler::stopping() const {
    // Once the callback has said yes it is not asked again, so an answer that can be given only
    // once is not lost.
    if (!stopped_ && stopping_) stopped_ = stopping_();
    return stopped_;
}

bool CancelHandler::kill_waiting() const {
    return requests_ != nullptr && requests_->size() > 0;
}

std::string CancelHandler::symbol(std::uint64_t asset_id) const {
    for (const auto& a : session_.assets) {
        if (a.asset_id == asset_id) return a.symbol;
    }
    return fmt::format("#{}", asset_id);
}

std::string CancelHandler::asset_name(std::uint64_t asset_id) const {
    const std::string sym = symbol(asset_id);
    // A leading '#' marks the fallback that symbol() returns for an asset the session does not
    // list; adding the id again would give "#7 #7".
    return sym.starts_with('#') ? sym : fmt::format("{} #{}", sym, asset_id);
}

std::string CancelHandler::asset_ref(std::uint64_t asset_id) const {
    const std::string sym = symbol(asset_id);
    return sym.starts_with('#') ? fmt::format("asset {}", asset_id)
                                : fmt::format("{}, asset {}", sym, asset_id);
}

// Does not drain the waker and does not tell why it returned. Callers must look at their queues
// and the clock again after it.
void CancelHandler::doze(Clock::time_point until) const {
    const auto now = Clock::now();
    if (until <= now) return;
    if (!wake_->valid()) {
        // No eventfd to sleep on: look again soon rather than miss a kill switch.
        std::this_thread::sleep_for(
            std::min<Clock::duration>(until - now, std::chrono::milliseconds(5)));
        return;
    }
    // Rounded up, because 0.4 ms rounded down would make poll return at once and the caller spin
    // until the deadline. The 60,000 ms cap keeps the value within int; a longer sleep simply
    // takes another round.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    pollfd p{wake_->fd(), POLLIN, 0};
    (void)::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(ms, 60'000)));
}

// The wake-up is drained before the queues are looked at: what rings after the look wakes
// the next doze at once.
template <class Take>
CancelHandler::Wait CancelHandler::await(Clock::time_point deadline, bool abandonable,
                                         Take&& take) const {
    for (;;) {
        take_rings();
        // Stop and kill requests are checked before the answer, so an abandonable wait ends even
        // when its answer is already queued. That answer stays in the queue, and a later read must
        // recognise it by its request id.
        if (stopping()) return Wait::Stopping;
        if (abandonable && kill_waiting()) return Wait::Abandoned;
        // A closed queue also ends the wait here, but only a real answer counts as a message for
        // the feed's health.
        if (const std::optional<Wait> got = take()) {
            if (*got == Wait::Answer && health_) (*health_)[Feed::Trading].messages(1);
            return *got;
        }
        const auto now = Clock::now();
        // Tested after the queues, so an answer that is already there is taken even if the
        // deadline has just passed.
        if (now >= deadline) return Wait::TimedOut;
        // The sleep is cut into slices of at most kCancelStopCheck, since the stop signal is
        // polled and need not ring the waker: a 3 s wait looks at it about every 50 ms.
        doze(std::min(deadline, now + kCancelStopCheck));
    }
}

namespace {

using Wait = CancelHandler::Wait;

// Takes one item if one is there: the answer, the queue's end, or nothing yet.
template <class T>
std::optional<Wait> take_one(chan::Receiver<T>& q, std::optional<T>& out) {
    auto [item, why] = q.try_recv();
    if (item) {
        out = std::move(item);
        return Wait::Answer;
    }
    // Reached only when no item came, so anything try_recv still hands out is used before the
    // queue counts as closed.
    if (why == chan::RecvError::Disconnected) return Wait::Closed;
    return std::nullopt;
}

// Why an awaited answer did not come, with the connection's own reason when it stopped.
Error unanswered(std::string message, Wait why, const trading::TradingConnection& c) {
    // Callers come here only when the wait did not end in Answer, which leaves TimedOut for the
    // default branch.
    switch (why) {
        case Wait::Closed: {
            Error e(std::move(message), "result queue closed");
            if (auto reason = c.stop_reason()) e.with_cause(*reason);
            return e;
        }
        case Wait::Stopping:
            return Error(std::move(message), "the client is shutting down");
        case Wait::Abandoned:
            return Error(std::move(message), std::string(net::kAbandoned));
        default:
            return Error(std::move(message), "timed out");
    }
}

}  // namespace

// The result of the send is ignored: a line that finds no room is lost, and the thread does not
// wait. Kill-switch outcomes go through send_outcome instead.
void CancelHandler::log(LogLevel level, std::string text) const {
    (void)events_.try_send(ev::Log{level, std::move(text)});
}

void CancelHandler::send_outcome(DataEvent e) const {
    // Recorded before it is sent, so the recording has the outcome even when the screen does not
    // take it. Events that encode to nothing are skipped.
    if (record_) {
        const auto kept = encode_outcome(e);
        if (!kept.empty()) record_(api::rec::Source::KillSwitch, kept);
    }
    // A result that tests true means the event was not delivered within kOutcomeRoomWait, so only
    // the log file can tell.
    if (events_.send_until(std::move(e), Clock::now() + kOutcomeRoomWait)) {
        log::warn(kCancelLogTarget,
                  "A kill switch's outcome could not be shown: the screen is not reading");
    }
}

// A kill switch that stops must be seen wherever the user is, not only on the Log screen.
void CancelHandler::fail_request(std::string text, std::uint64_t seq) const {
    // The text is copied here and moved in the next call; swapping the two would leave the status
    // empty.
    send_outcome(ev::Status{text, Tone::Error, seq});
    send_outcome(ev::Log{LogLevel::Err, std::move(text)});
}

// The pointer refers to an entry of connections_ and stays valid while other assets are added or
// removed, but not after this asset's entry is erased. A null result needs no further report
// unless abandoned was set.
trading::TradingConnection* CancelHandler::connection(std::uint64_t asset_id, bool for_kill,
                                                      std::uint64_t seq, bool* abandoned) {
    auto it = connections_.find(asset_id);
    if (it != connections_.end() && it->second.connection.stopped()) {
        // Nothing of this request went out on it yet, so a fresh connection resends nothing.
        const std::string reason =
            it->second.connection.stop_reason().value_or("connection stopped");
        log::warn(kCancelLogTarget, "Trading connection for asset {} had stopped: {}", asset_id,
                  reason);
        if (for_kill) {
            log(LogLevel::Warn, fmt::format("Cancel connection stopped ({}): {}; reconnecting",
                                            asset_ref(asset_id), reason));
        }
        connections_.erase(it);
        it = connections_.end();
    }
    if (it == connections_.end()) {
        // An order list's connection gives way to a kill switch (or a quit) at once.
        const net::Interrupt interrupt{wake_->valid() ? wake_->fd() : -1, [this] {
                                           // Draining here can swallow the ring of the very
                                           // request that is waiting. This is harmless because
                                           // callers test the queue's size and do not rely on the
                                           // ring.
                                           wake_->drain();
                                           return stopping() || kill_waiting();
                                       }};
        auto opened =
            trading::open_trading_connection(session_, asset_id, for_kill ? nullptr : &interrupt);
        if (!opened) {
            // Giving way is not a failure of the server, so it is neither shown nor counted
            // towards the back-off. The interrupt fires for a shutdown too, not only for a kill
            // request.
            if (!for_kill && net::is_abandoned(opened.error())) {
                if (abandoned != nullptr) *abandoned = true;
                return nullptr;
            }
            if (for_kill) {
                const std::string line = fmt::format("Cancel connection failed ({}): {}",
                                                     asset_ref(asset_id), opened.error().message());
                log::warn(kCancelLogTarget, "{}", line);
                fail_request(line, seq);
            } else {
                list_failed(asset_id, opened.error());
            }
            return nullptr;
        }
        it = connections_.emplace(asset_id, Link{std::move(*opened), Clock::now()}).first;
        auto& results = it->second.connection.results();
        // The answer queues ring the same waker as the requests; without this an answer would be
        // noticed only when the current doze slice ran out.
        results.snapshots.set_listener(wake_);
        results.rejections.set_listener(wake_);
        results.receipts.set_listener(wake_);
        if (for_kill) {
            log(LogLevel::Info,
                fmt::format("Cancel connection established ({})", asset_ref(asset_id)));
        }
        log::info(kCancelLogTarget, "Trading connection established (asset {}) for {}", asset_id,
                  for_kill ? "a kill switch" : "the order list");
    }
    // Each hand-out restarts the idle period, for new and reused connections alike.
    it->second.used = Clock::now();
    return &it->second.connection;
}

// The snapshot is taken afresh for each request, so the cancels cover what the server lists now
// and not what the screen last showed.
void CancelHandler::handle(const CancelRequest& request) {
    const std::uint64_t asset_id = request.asset_id;
    if (stopping()) {
        log::warn(kCancelLogTarget,
                  "Kill switch request for asset {} dropped: shutting down; nothing sent",
                  asset_id);
        return;
    }
    log::info(kCancelLogTarget, "Kill switch on asset {} taken", asset_id);
    // A null connection has already been reported to the user with this request's seq.
    trading::TradingConnection* c = connection(asset_id, true, request.seq);
    if (c == nullptr) return;

    KillRecord record{.asset_id = asset_id};
    Result<std::uint64_t> outcome;
    std::optional<trading::ValidatedSnapshot> snapshot;
    {
        Clock::time_point asked_at;
        auto taken = take_snapshot(*c, asked_at, false, nullptr);
        // The snapshot asked the server the same thing as a list read, so it counts in the pacing
        // even if it failed; asked_at is set before take_snapshot can return.
        pace_.sent(asset_id, asked_at);
        if (taken) {
            snapshot = std::move(*taken);
            outcome = cancel_all(*c, *snapshot, record);
        } else {
            outcome = std::unexpected(taken.error());
        }
    }
    // Runs after a partly failed cancellation as well. With 5, 6 and 7 listed and only 5
    // confirmed, 6 and 7 are still published, including one whose cancel is in flight.
    if (snapshot) {
        // The orders left are the snapshot's less the confirmed ones; a read of the list
        // follows once its turn comes, to show what the server says now.
        std::vector<trading::SnapshotOrder> left;
        for (const auto& o : snapshot->orders) {
            if (std::ranges::find(record.confirmed, o.order_id) == record.confirmed.end()) {
                left.push_back(o);
            }
        }
        publish_orders(asset_id, left);
        if (watch_ && watch_->shown() == asset_id) pace_.ask(asset_id, Clock::now());
    }
    if (outcome) {
        log::info(kCancelLogTarget, "{}", kill_record_line(record, symbol(asset_id), "done"));
        send_outcome(ev::Status{
            fmt::format("{} cancellations confirmed ({})", *outcome, asset_ref(asset_id)),
            Tone::Info, request.seq});
        return;
    }
    const std::string line =
        "Cancellation stopped; inspect unconfirmed outcomes: " + outcome.error().to_string();
    // Also in the log file: at shutdown the event log is gone with the screen.
    log::warn(kCancelLogTarget, "{}", kill_record_line(record, symbol(asset_id), line));
    fail_request(line, request.seq);
    // After a stop partway, late answers could still arrive on this connection; the next request
    // opens a new one. The pointer c is dangling from here on.
    connections_.erase(asset_id);
}

void CancelHandler::list_failed(std::uint64_t asset_id, const Error& why) {
    const std::string words = trading_error_words(why);
    log::warn(kCancelLogTarget, "Order list for asset {} failed: {}", asset_id, why.to_string());
    // The pace decides whether this failure earns a log line, while the event below goes out each
    // time so the order view can show the reason.
    if (pace_.failed(asset_id)) {
        log(LogLevel::Warn,
            fmt::format("Order list unavailable ({}): {}", asset_name(asset_id), words));
    }
    (void)events_.try_send(ev::OrderSnapshotFailed{asset_id, words});
}

void CancelHandler::list_orders(std::uint64_t asset_id) {
    // Counted before anything goes out: a server that cannot be reached is not asked faster.
    pace_.sent(asset_id, Clock::now());
    if (stopping()) return;
    bool abandoned = false;
    trading::TradingConnection* c = connection(asset_id, false, 0, &abandoned);
    if (c == nullptr) {
        // A kill switch came first; the list is read again once it is done.
        if (abandoned) pace_.ask(asset_id, Clock::now());
        return;
    }
    Clock::time_point asked_at;
    Result<trading::ValidatedSnapshot> taken = take_snapshot(*c, asked_at, true, &abandoned);
    // The connection is kept, unlike after a failure, so the kill switch can use it at once. The
    // late snapshot is then told apart by its request id in take_snapshot.
    if (abandoned) {
        log::info(kCancelLogTarget, "Order list read for asset {} set aside for a kill switch",
                  asset_id);
        pace_.ask(asset_id, Clock::now());
        return;
    }
    if (taken) {
        publish_orders(asset_id, taken->orders);
        // True when there was a failure to clear, so the good news appears only after bad news.
        if (pace_.cleared(asset_id)) {
            log(LogLevel::Info,
                fmt::format("Order list available again ({})", asset_name(asset_id)));
        }
        return;
    }
    list_failed(asset_id, taken.error());
    // The next read opens a new connection rather than trust one that did not answer.
    connections_.erase(asset_id);
}

void CancelHandler::list_due_orders(Clock::time_point now) {
    if (watch_) {
        if (const auto asset = watch_->take_request()) {
            // "r" is the user asking now: a back-off does not hold it.
            if (watch_->take_user_ask()) pace_.cleared(*asset);
            pace_.ask(*asset, now);
        }
    }
    for (const std::uint64_t asset : pace_.due(now)) {
        // Checked before each list, so a kill request that arrives during one read does not wait
        // for the remaining assets.
        if (stopping() || kill_waiting()) return;
        list_orders(asset);
    }
}

void CancelHandler::close_idle(Clock::time_point now) {
    const std::uint64_t shown = watch_ ? watch_->shown() : 0;
    for (auto it = connections_.begin(); it != connections_.end();) {
        if (it->first == shown) {
            // Refreshing the time means the idle period starts when the user leaves the asset:
            // last shown at 40 s, its connection closes at about 100 s.
            it->second.used = now;  // the screen lists its orders: still needed
        } else if (now - it->second.used >= kTradingIdleClose) {
            log::info(kCancelLogTarget, "Trading connection for asset {} closed: unused for {} s",
                      it->first, kTradingIdleClose.count());
            // erase returns the following entry, so the increment at the loop's end must be
            // skipped.
            it = connections_.erase(it);
            continue;
        }
        ++it;
    }
}

std::optional<Clock::time_point> CancelHandler::next_due() const {
    std::optional<Clock::time_point> next = pace_.next_due();
    const std::uint64_t shown = watch_ ? watch_->shown() : 0;
    for (const auto& [asset, link] : connections_) {
        // The shown asset's connection is not closed for idleness, so its old time must not cut
        // the sleep short.
        if (asset == shown) continue;
        const auto at = link.used + kTradingIdleClose;
        if (!next || at < *next) next = at;
    }
    return next;
}

void CancelHandler::publish_orders(std::uint64_t asset_id,
                                   std::span<const trading::SnapshotOrder> orders) const {
    // The recording gets the list first; the event after it is dropped if the channel has no room.
    if (record_) record_(api::rec::Source::OrderList, encode_order_list(asset_id, orders));
    (void)events_.try_send(order_snapshot(asset_id, orders, wall_clock_ns()));
}

Result<trading::ValidatedSnapshot> CancelHandler::take_snapshot(trading::TradingConnection& c,
                                                                Clock::time_point& asked_at,
                                                                bool abandonable, bool* abandoned) {
    auto& results = c.results();
    // Both subscriptions start before the request goes out, so a quick answer finds its queue
    // open, and both end on each return path.
    const Subscription snapshots(c, trading::ResultQueue::Snapshots);
    // A refusal answers the request as surely as a snapshot does.
    const Subscription rejections(c, trading::ResultQueue::Rejections);
    // Receipts and refusals of earlier traffic answer nothing of this request.
    drop_waiting(results.receipts);
    drop_waiting(results.rejections);
    // Set before the request is admitted, so the caller can use it even when admission fails.
    asked_at = Clock::now();
    auto key = c.admit(trading::SnapshotRequest{});
    if (!key) return std::unexpected(key.error());
    for (;;) {
        std::optional<trading::ValidatedSnapshot> snapshot;
        std::optional<trading::RequestRejection> rejection;
        // The deadline counts from the request, so setting aside other answers does not extend it.
        // Both optionals are new on each pass, and at most one is filled.
        const Wait why =
            await(asked_at + kCancelAnswerWait, abandonable, [&]() -> std::optional<Wait> {
                if (auto got = take_one(results.snapshots, snapshot)) return got;
                return take_one(results.rejections, rejection);
            });
        if (why == Wait::Abandoned && abandoned != nullptr) *abandoned = true;
        if (why != Wait::Answer) return std::unexpected(unanswered("snapshot unconfirmed", why, c));
        if (rejection) {
            // A refusal of another request says nothing about this one, so the wait goes on.
            if (rejection->request_id != key->request_id) continue;
            return fail(fmt::format("snapshot rejected reason={}", rejection->reason));
        }
        // The answer to a read given up for a kill switch comes late: it is not this one's.
        if (snapshot->request_id < key->request_id) {
            log::info(kCancelLogTarget,
                      "Set aside the answer to an earlier order-list read (request {})",
                      snapshot->request_id);
            continue;
        }
        // Only a higher id gets this far. When waiting for request 8, snapshot 7 is set aside, 8
        // is returned and 9 fails the read.
        if (snapshot->request_id != key->request_id) return fail("snapshot correlation mismatch");
        return std::move(*snapshot);
    }
}

// Sends the next cancel only after the previous one is confirmed, so at most one order is ever in
// doubt. The first refusal, missing answer or failed admission ends the run, and an empty snapshot
// returns 0 without sending anything.
Result<std::uint64_t> CancelHandler::cancel_all(trading::TradingConnection& c,
                                                const trading::ValidatedSnapshot& snapshot,
                                                KillRecord& record) const {
    auto& results = c.results();
    const Subscription receipts(c, trading::ResultQueue::Receipts);
    const auto confirmed = [&] { return record.confirmed.size(); };
    // Start at i when order i was not sent and at i + 1 when it was. With orders 5, 6 and 7, a
    // stop before 6 leaves 6 and 7 unsent, while a timeout on 6 leaves it in flight and only 7
    // unsent.
    const auto left_after = [&](std::size_t i) {
        for (std::size_t j = i; j < snapshot.orders.size(); ++j)
            record.not_sent.push_back(snapshot.orders[j].order_id);
    };
    for (std::size_t i = 0; i < snapshot.orders.size(); ++i) {
        const auto& order = snapshot.orders[i];
        if (stopping()) {
            left_after(i);
            return fail(
                fmt::format("{} confirmed; cancel {} not sent", confirmed(), order.order_id),
                "the client is shutting down");
        }
        auto key = c.admit(trading::CancelOrder{order.account_slot, order.order_id});
        if (!key) {
            // The count so far is part of what the user must inspect.
            left_after(i);
            return std::unexpected(Error(
                fmt::format("{} confirmed; cancel {} not admitted", confirmed(), order.order_id),
                key.error().to_string()));
        }
        // Set only once the command is admitted, and left set if the wait below fails, which is
        // how the record names the order of unknown fate.
        record.in_flight = order.order_id;
        // One deadline per order, set outside the loop, so a stream of unrelated receipts cannot
        // keep the wait alive.
        const auto deadline = Clock::now() + kCancelAnswerWait;
        Answer answer = Answer::None;
        std::uint8_t reject_reason = 0;
        while (answer == Answer::None) {
            std::optional<trading::BatchReceipt> receipt;
            // Not abandonable: a second kill request waits its turn, and only a shutdown cuts this
            // wait short.
            if (const Wait why =
                    await(deadline, false, [&] { return take_one(results.receipts, receipt); });
                why != Wait::Answer) {
                left_after(i + 1);
                return std::unexpected(unanswered(
                    fmt::format("{} confirmed; cancel {} unconfirmed", confirmed(), order.order_id),
                    why, c));
            }
            for (const trading::ReportView r : receipt->reports()) {
                // A receipt may carry reports on other requests; both the request id and the
                // account slot must match this cancel.
                if (r.request_id() != key->request_id || r.account_slot() != key->account_slot) {
                    continue;
                }
                if (const auto o = r.as<trading::OrderReport>()) {
                    using O = trading::OrderReport;
                    // Another order or another status does not settle the cancel, and the loop
                    // goes on to the next report or receipt.
                    if (o->get<&O::order_id>() == order.order_id &&
                        o->get<&O::status>() == trading::order_status::kCancelled) {
                        answer = Answer::Confirmed;
                        break;
                    }
                } else if (const auto rej = r.as<trading::RequestRejection>()) {
                    answer = Answer::Rejected;
                    reject_reason = rej->get<&trading::RequestRejection::reason>();
                    break;
                }
            }
        }
        record.in_flight.reset();
        if (answer == Answer::Rejected) {
            record.rejected = order.order_id;
            left_after(i + 1);
            return fail(fmt::format("{} confirmed; order {} rejected reason={}", confirmed(),
                                    order.order_id, reject_reason));
        }
        record.confirmed.push_back(order.order_id);
    }
    // Reached only when each listed order was confirmed, so this equals the snapshot's size.
    return confirmed();
}

void run_cancel_handler(chan::Receiver<std::monostate> stop, chan::Receiver<CancelRequest> requests,
                        api::RuntimeSession session, chan::Sender<DataEvent> events,
                        std::shared_ptr<OrderWatch> watch, std::shared_ptr<FeedHealth> health,
                        api::rec::RecordTap record) {
    // The callback refers to the stop parameter, which outlives the handler because parameters are
    // destroyed after locals.
    CancelHandler handler(
        std::move(session), std::move(events), [&stop] { return stop_signalled(stop); },
        std::move(watch), std::move(health));
    handler.set_record_tap(std::move(record));
    handler.watch_requests(requests);
    const auto farewell = [&] {
        // Requests nobody will carry out are named in the log file: nothing of them was sent.
        while (auto left = requests.try_recv().first)
            handler.handle(*left);
        log::info(kCancelLogTarget, "Cancel handler shutting down");
        handler.close_all();
    };
    for (;;) {
        handler.take_rings();
        if (handler.stopping()) return farewell();
        // A kill switch never waits behind an order list: requests are taken first, and a
        // request that comes during a list read ends that read.
        auto [request, err] = requests.try_recv();
        if (request) {
            handler.handle(*request);
            // Starts over so that all waiting kill requests, and a stop between them, come before
            // any order list.
            continue;
        }
        if (err == chan::RecvError::Disconnected) {
            // Nobody can ask any more: only the stop is left to wait for. A stop message
            // taken here is gone from the channel, so it ends the loop here.
            auto [msg, stop_err] = stop.recv_until(Clock::now() + kCancelIdleStopCheck);
            if (msg || stop_err == chan::RecvError::Disconnected) return farewell();
            continue;
        }
        // One time serves both the list turns and the idle check; the sleep below reads the clock
        // again because list reads may have taken seconds.
        const auto now = Clock::now();
        handler.list_due_orders(now);
        handler.close_idle(now);
        handler.note_health();
        // Asleep until a request or an order-list ask rings, a list's turn or an idle close
        // comes, looking at the stop signal at least every 100 ms.
        auto wake = Clock::now() + kCancelIdleStopCheck;
        // A turn already past makes doze return at once. With nothing due, the loop still wakes
        // after kCancelIdleStopCheck to look at the stop signal.
        if (const auto due = handler.next_due()) wake = std::min(wake, *due);
        // A list read above may have taken the ring of a request that came meanwhile.
        if (requests.size() == 0) handler.doze(wake);
    }
}

}  // namespace zx::tui
