#include "client-tui/data/cancel_handler.hpp"

#include <fmt/format.h>

#include <utility>

#include "client-api/log/logger.hpp"
#include "client-tui/data/stop.hpp"
#include "common/wall_clock.hpp"

namespace zx::tui {
namespace {

namespace trading = api::trading;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kTarget = "zentrivox_tui::data::fills";

// Results are delivered only while a request waits for them, so ordinary traffic between
// requests cannot pile up and stop the connection. Receipts are taken from the first cancel
// on: before it none can answer the request, and a burst of them could fill the queue while
// the snapshot is awaited.
class RequestSubscription {
  public:
    explicit RequestSubscription(trading::TradingConnection& c) : c_(c) {
        c_.subscribe(trading::ResultQueue::Snapshots, true);
    }
    ~RequestSubscription() {
        c_.subscribe(trading::ResultQueue::Snapshots, false);
        c_.subscribe(trading::ResultQueue::Receipts, false);
    }
    RequestSubscription(const RequestSubscription&) = delete;
    RequestSubscription& operator=(const RequestSubscription&) = delete;

  private:
    trading::TradingConnection& c_;
};

enum class Answer { None, Confirmed, Rejected };

}  // namespace

CancelHandler::CancelHandler(api::RuntimeSession session, chan::Sender<DataEvent> events,
                             std::function<bool()> stopping, std::shared_ptr<OrderWatch> watch,
                             std::shared_ptr<FeedHealth> health)
    : session_(std::move(session)),
      events_(std::move(events)),
      stopping_(std::move(stopping)),
      watch_(std::move(watch)),
      health_(std::move(health)) {}

void CancelHandler::note_health() const {
    if (!health_) return;
    bool open = false;
    for (const auto& [asset, c] : connections_)
        open = open || !c.stopped();
    (*health_)[Feed::Trading].set_state(open ? FeedState::Connected : FeedState::Down);
}

bool CancelHandler::stopping() const {
    if (!stopped_ && stopping_) stopped_ = stopping_();
    return stopped_;
}

template <class T>
CancelHandler::Wait CancelHandler::await(chan::Receiver<T>& queue, Clock::time_point deadline,
                                         std::optional<T>& out) const {
    for (;;) {
        if (stopping()) return Wait::Stopping;
        auto [item, why] = queue.recv_until(std::min(deadline, Clock::now() + kCancelStopCheck));
        if (item) {
            if (health_) (*health_)[Feed::Trading].messages(1);
            out = std::move(item);
            return Wait::Answer;
        }
        if (why == chan::RecvError::Disconnected) return Wait::Closed;
        if (Clock::now() >= deadline) return Wait::TimedOut;
    }
}

namespace {

using Wait = CancelHandler::Wait;

// Why an awaited answer did not come, with the connection's own reason when it stopped.
Error unanswered(std::string message, Wait why, const trading::TradingConnection& c) {
    switch (why) {
        case Wait::Closed: {
            Error e(std::move(message), "result queue closed");
            if (auto reason = c.stop_reason()) e.with_cause(*reason);
            return e;
        }
        case Wait::Stopping:
            return Error(std::move(message), "the client is shutting down");
        default:
            return Error(std::move(message), "timed out");
    }
}

}  // namespace

void CancelHandler::log(LogLevel level, std::string text) const {
    (void)events_.try_send(ev::Log{level, std::move(text)});
}

// A kill switch that stops must be seen wherever the user is, not only on the Log screen.
void CancelHandler::fail_request(std::string text) const {
    (void)events_.try_send(ev::Status{text, Tone::Error});
    log(LogLevel::Err, std::move(text));
}

trading::TradingConnection* CancelHandler::connection(std::uint64_t asset_id, bool for_kill) {
    auto it = connections_.find(asset_id);
    if (it != connections_.end() && it->second.stopped()) {
        // Nothing of this request went out on it yet, so a fresh connection resends nothing.
        const std::string reason = it->second.stop_reason().value_or("connection stopped");
        log::warn(kTarget, "Cancel connection for asset {} had stopped: {}", asset_id, reason);
        log(LogLevel::Warn, fmt::format("Cancel connection stopped (asset {}): {}; reconnecting",
                                        asset_id, reason));
        connections_.erase(it);
        it = connections_.end();
    }
    if (it == connections_.end()) {
        auto opened = trading::open_trading_connection(session_, asset_id);
        if (!opened) {
            const std::string line = fmt::format("Cancel connection failed (asset {}): {}",
                                                 asset_id, opened.error().message());
            if (for_kill) {
                fail_request(line);
            } else {
                log(LogLevel::Warn, line);
                (void)events_.try_send(ev::OrderSnapshotFailed{asset_id, opened.error().message()});
            }
            return nullptr;
        }
        it = connections_.emplace(asset_id, std::move(*opened)).first;
        log(LogLevel::Info, fmt::format("Cancel connection established (asset {})", asset_id));
    }
    return &it->second;
}

void CancelHandler::handle(std::uint64_t asset_id) {
    if (stopping()) {
        log::info(kTarget, "Kill switch request for asset {} dropped: shutting down", asset_id);
        return;
    }
    trading::TradingConnection* c = connection(asset_id, true);
    if (c == nullptr) return;

    Result<std::uint64_t> outcome;
    std::optional<trading::ValidatedSnapshot> snapshot;
    std::uint64_t confirmed = 0;
    {
        RequestSubscription subscribed(*c);
        Clock::time_point asked_at;
        auto taken = take_snapshot(*c, asked_at);
        pace_.sent(asset_id, asked_at);
        if (taken) {
            snapshot = std::move(*taken);
            outcome = cancel_all(*c, *snapshot, confirmed);
        } else {
            outcome = std::unexpected(taken.error());
        }
    }
    if (snapshot) {
        // The orders left are the snapshot's after the confirmed ones; a read of the list
        // follows once its turn comes, to show what the server says now.
        publish_orders(asset_id, std::span(snapshot->orders).subspan(confirmed));
        if (watch_ && watch_->shown() == asset_id) pace_.ask(asset_id, Clock::now());
    }
    if (outcome) {
        (void)events_.try_send(
            ev::Status{fmt::format("{} cancellations confirmed (asset {})", *outcome, asset_id)});
        return;
    }
    const std::string line =
        "Cancellation stopped; inspect unconfirmed outcomes: " + outcome.error().to_string();
    // Also in the log file: at shutdown the event log is gone with the screen.
    log::warn(kTarget, "{} (asset {})", line, asset_id);
    fail_request(line);
    connections_.erase(asset_id);
}

void CancelHandler::list_orders(std::uint64_t asset_id) {
    // Counted before anything goes out: a server that cannot be reached is not asked faster.
    pace_.sent(asset_id, Clock::now());
    if (stopping()) return;
    trading::TradingConnection* c = connection(asset_id, false);
    if (c == nullptr) return;
    Result<trading::ValidatedSnapshot> taken;
    {
        RequestSubscription subscribed(*c);
        Clock::time_point asked_at;
        taken = take_snapshot(*c, asked_at);
    }
    if (taken) {
        publish_orders(asset_id, taken->orders);
        return;
    }
    std::string why = taken.error().to_string();
    const std::string line = fmt::format("Order snapshot failed (asset {}): {}", asset_id, why);
    log::warn(kTarget, "{}", line);
    log(LogLevel::Warn, line);
    (void)events_.try_send(ev::OrderSnapshotFailed{asset_id, std::move(why)});
    // The next request opens a new connection rather than trust one that did not answer.
    connections_.erase(asset_id);
}

void CancelHandler::list_due_orders(Clock::time_point now) {
    if (watch_) {
        if (const auto asset = watch_->take_request()) pace_.ask(*asset, now);
    }
    for (const std::uint64_t asset : pace_.due(now)) {
        if (stopping()) return;
        list_orders(asset);
    }
}

void CancelHandler::publish_orders(std::uint64_t asset_id,
                                   std::span<const trading::SnapshotOrder> orders) const {
    ev::OrderSnapshot e;
    e.asset_id = asset_id;
    e.taken_wall_ns = wall_clock_ns();
    e.orders.reserve(orders.size());
    for (const auto& o : orders) {
        e.orders.push_back(OwnOrder{.order_id = o.order_id,
                                    .side = o.side,
                                    .price = o.price,
                                    .open = o.leaves_quantity,
                                    .filled = o.cum_quantity,
                                    .placed_ns = o.ts_ns});
    }
    (void)events_.try_send(std::move(e));
}

Result<trading::ValidatedSnapshot> CancelHandler::take_snapshot(trading::TradingConnection& c,
                                                                Clock::time_point& asked_at) const {
    auto& results = c.results();
    // Receipts of earlier traffic answer nothing of this request.
    while (results.receipts.try_recv().first) {
    }
    asked_at = Clock::now();
    auto key = c.admit(trading::SnapshotRequest{});
    if (!key) return std::unexpected(key.error());
    std::optional<trading::ValidatedSnapshot> snapshot;
    if (const Wait why = await(results.snapshots, asked_at + kCancelAnswerWait, snapshot);
        why != Wait::Answer) {
        return std::unexpected(unanswered("snapshot unconfirmed", why, c));
    }
    if (snapshot->request_id != key->request_id) return fail("snapshot correlation mismatch");
    return std::move(*snapshot);
}

Result<std::uint64_t> CancelHandler::cancel_all(trading::TradingConnection& c,
                                                const trading::ValidatedSnapshot& snapshot,
                                                std::uint64_t& confirmed) const {
    auto& results = c.results();
    c.subscribe(trading::ResultQueue::Receipts, true);
    for (const auto& order : snapshot.orders) {
        if (stopping()) {
            return fail(fmt::format("{} confirmed; cancel {} not sent", confirmed, order.order_id),
                        "the client is shutting down");
        }
        auto key = c.admit(trading::CancelOrder{order.account_slot, order.order_id});
        if (!key) return std::unexpected(key.error());
        const auto deadline = Clock::now() + kCancelAnswerWait;
        Answer answer = Answer::None;
        std::uint8_t reject_reason = 0;
        while (answer == Answer::None) {
            std::optional<trading::BatchReceipt> receipt;
            if (const Wait why = await(results.receipts, deadline, receipt); why != Wait::Answer) {
                return std::unexpected(unanswered(
                    fmt::format("{} confirmed; cancel {} unconfirmed", confirmed, order.order_id),
                    why, c));
            }
            for (const trading::ReportView r : receipt->reports()) {
                if (r.request_id() != key->request_id || r.account_slot() != key->account_slot) {
                    continue;
                }
                if (const auto o = r.as<trading::OrderReport>()) {
                    using O = trading::OrderReport;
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
        if (answer == Answer::Rejected) {
            return fail(fmt::format("{} confirmed; order {} rejected reason={}", confirmed,
                                    order.order_id, reject_reason));
        }
        ++confirmed;
    }
    return confirmed;
}

void run_cancel_handler(chan::Receiver<std::monostate> stop, chan::Receiver<CancelRequest> requests,
                        api::RuntimeSession session, chan::Sender<DataEvent> events,
                        std::shared_ptr<OrderWatch> watch, std::shared_ptr<FeedHealth> health) {
    CancelHandler handler(
        std::move(session), std::move(events), [&stop] { return stop_signalled(stop); },
        std::move(watch), std::move(health));
    const auto farewell = [&handler] {
        log::info(kTarget, "Cancel handler shutting down");
        handler.close_all();
    };
    for (;;) {
        if (handler.stopping()) return farewell();
        handler.list_due_orders(Clock::now());
        handler.note_health();
        // Asleep until a request comes, looking at the stop signal and the order lists that
        // asked to be read at least every 100 ms, and waking when a waiting list's turn comes.
        auto wake = Clock::now() + kCancelIdleStopCheck;
        if (const auto due = handler.next_list_due()) wake = std::min(wake, *due);
        auto [request, err] = requests.recv_until(wake);
        if (request) {
            handler.handle(request->asset_id);
        } else if (err == chan::RecvError::Disconnected) {
            // Nobody can ask any more: only the stop is left to wait for. A stop message
            // taken here is gone from the channel, so it ends the loop here.
            auto [msg, stop_err] = stop.recv_until(wake);
            if (msg || stop_err == chan::RecvError::Disconnected) return farewell();
        }
    }
}

}  // namespace zx::tui
