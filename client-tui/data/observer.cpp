/*
 * Runs the client's side of the observer stream: it connects and logs in, turns each record
 * received into dashboard events, and connects again with a growing wait whenever the stream ends.
 * One loop owns the connection; an inner pass drains the client's queues through the forwarder
 * into a batch, announces the link if it has just proved itself, then sends the batch to the
 * shared state. The forwarder outlives the single connection, so its counts run across reconnects.
 * The stop channel is looked at before every connect, pass and wait step.
 */
#include "client-tui/data/observer.hpp"

#include <algorithm>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "client-api/feed/records.hpp"
#include "client-api/log/logger.hpp"
#include "client-tui/data/stop.hpp"

namespace zx::tui {
namespace {

constexpr std::string_view kObserverLogTarget = "zentrivox_tui::data::fills";
using Clock = std::chrono::steady_clock;

}  // namespace

// An asset id at or above kArenaAssetIdMin gives two events, the participant's before the user's
// own; a lower id gives only the second. The watch may be null, and then only the events and the
// count remain.
void ObsForwarder::forward(const api::FillReport& f, std::vector<DataEvent>& out) {
    if (f.asset_id >= kArenaAssetIdMin) out.emplace_back(ev::ParticipantFill{f, true});
    out.emplace_back(ev::OwnFill{f});
    if (watch_) watch_->activity(f.asset_id);
    ++counts_.fills;
}

// Unlike a fill or an ack, a portfolio update does not report activity to the order watch.
void ObsForwarder::forward(const api::PortfolioUpdate& u, std::vector<DataEvent>& out) {
    if (u.asset_id >= kArenaAssetIdMin) out.emplace_back(ev::ParticipantPortfolio{u, true});
    out.emplace_back(ev::OwnPortfolio{.asset_id = u.asset_id,
                                      .cash = u.cash,
                                      .inventory = u.inventory,
                                      .frozen_cash = u.frozen_cash,
                                      .frozen_inventory = u.frozen_inventory,
                                      .initial_cash = u.cash,
                                      .initial_inventory = u.inventory});
    ++counts_.portfolios;
}

// Only a rejection becomes an event, a warning line for the log. Any other ack adds nothing to the
// batch but still counts and still tells the watch that the asset's orders moved.
void ObsForwarder::forward(const api::OrderAck& a, std::vector<DataEvent>& out) {
    if (a.status == api::kOrderAckRejected) {
        out.emplace_back(
            ev::Log{LogLevel::Warn, fmt::format("REJECTED ord={} reason={} (asset {})", a.order_id,
                                                a.reason, names_(a.asset_id))});
    }
    if (watch_) watch_->activity(a.asset_id);
    ++counts_.acks;
}

// Totals since the forwarder was built, not per period: fills=40 followed by fills=55 means 15
// fills came in between.
ev::Log ObsForwarder::stats() const {
    return ev::Log{LogLevel::Info, fmt::format("Obs stats: fills={} portfolios={} acks={}",
                                               counts_.fills, counts_.portfolios, counts_.acks)};
}

namespace {

// Stopped leaves the thread; the other two both lead to a retry and differ in the log line and the
// link state sent.
enum class StreamEnd { Stopped, Lost, Refused };

// Works on its own copy of the timing, so the caller's stays untouched while every connect made
// from the copy carries the tap.
ObserverTiming with_tap(ObserverTiming t, api::rec::RecordTap tap) {
    t.client.record = std::move(tap);
    return t;
}

// One observer connection and what the thread keeps across them.
class ObserverRun {
  public:
    // The stop channel, session and state are held by reference, and the forwarder takes a bare
    // pointer to the order watch, so all of them must outlive the run. The endpoint and the timing
    // are copied.
    ObserverRun(chan::Receiver<std::monostate>& stop, const api::RuntimeSession& session,
                std::string_view endpoint, DashboardState& state, const ObserverTiming& timing)
        : stop_(stop),
          session_(session),
          endpoint_(endpoint),
          state_(state),
          timing_(with_tap(timing, state.record_tap())),
          forwarder_(state.order_watch().get(), AssetLabels(session)),
          health_((*state.feed_health())[Feed::Observer]),
          last_stats_(Clock::now()) {}

    void run() {
        auto backoff = timing_.initial_backoff;
        for (;;) {
            if (stop_signalled(stop_)) return farewell();
            auto client = api::ObsClient::connect(endpoint_, session_.token, session_.user_id,
                                                  timing_.client);
            // A connect that fails counts as Lost, so it is never reported as a refused login.
            StreamEnd end = StreamEnd::Lost;
            std::string why;
            if (!client) {
                why = client.error().to_string();
                warn(fmt::format("Obs connect failed ({}): {} — retry in {}ms", endpoint_, why,
                                 backoff.count()));
            } else {
                end = stream(*client, why);
                if (end == StreamEnd::Stopped) return farewell();
                // Only a login that held resets the wait. With a start of 1 s, three failed
                // connects wait 1, 2 and 4 s, and a stream lost after coming up waits 1 s again;
                // refusals keep doubling up to max_backoff.
                if (up_) backoff = timing_.initial_backoff;
                if (end == StreamEnd::Refused) {
                    warn(
                        fmt::format("Obs login refused ({}): the session is no longer valid — "
                                    "retry in {}ms",
                                    endpoint_, backoff.count()));
                } else {
                    // Without this line the portfolio would keep looking live.
                    warn(fmt::format("Obs stream ended: {} — reconnecting in {}ms", why,
                                     backoff.count()));
                }
            }
            health_.set_state(ever_up_ ? FeedState::Reconnecting : FeedState::Down);
            // Refused or not, what the observer feeds is no longer current.
            if (ever_up_ || end == StreamEnd::Refused) {
                state_.send(ev::ObserverLink{end == StreamEnd::Refused ? ev::ObserverState::Refused
                                                                       : ev::ObserverState::Lost});
            }
            // Cleared only after the backoff and the end were judged by it; left set, the next
            // connection would not be announced.
            up_ = false;
            if (!wait_or_stop(backoff)) return farewell();
            backoff = std::min(backoff * 2, timing_.max_backoff);
        }
    }

  private:
    void farewell() { log::info(kObserverLogTarget, "Obs thread shutting down"); }

    void warn(const std::string& line) {
        log::warn(kObserverLogTarget, "{}", line);
        state_.send(ev::Log{LogLevel::Warn, line});
    }

    // False when the stop arrived during the wait.
    bool wait_or_stop(std::chrono::milliseconds total) {
        // A fixed deadline, so time spent on stats between the steps does not lengthen the wait.
        const auto until = Clock::now() + total;
        for (;;) {
            if (stop_signalled(stop_)) return false;
            const auto now = Clock::now();
            if (now >= until) return true;
            std::this_thread::sleep_for(std::min<Clock::duration>(until - now, timing_.stop_check));
            stats(Clock::now());
        }
    }

    void stats(Clock::time_point now) {
        if (now - last_stats_ < timing_.stats_period) return;
        state_.send(forwarder_.stats());
        last_stats_ = now;
    }

    // The login held: said once per connection, before anything it brought.
    void came_up() {
        // ever_up_ is set last because the wording and the order refresh both ask whether an
        // earlier connection was up.
        up_ = true;
        const std::string line =
            fmt::format("Obs {}: {}", ever_up_ ? "reconnected" : "connected", endpoint_);
        log::info(kObserverLogTarget, "{}", line);
        state_.send(ev::Log{LogLevel::Info, line});
        state_.send(ev::ObserverLink{ev::ObserverState::Up});
        health_.set_state(FeedState::Connected);
        // Holdings come again with the login; the order list is read again too.
        if (ever_up_) state_.order_watch()->refresh();
        ever_up_ = true;
    }

    StreamEnd stream(api::ObsClient& client, std::string& why) {
        const auto opened = Clock::now();
        std::vector<DataEvent> out;
        for (;;) {
            if (stop_signalled(stop_)) return StreamEnd::Stopped;
            // Read before draining: anything queued after this wakes the wait below.
            const auto seen = client.arrivals().epoch();
            // Read before draining: whatever the reader queued before it ended is then already
            // waiting, so the end is reported after the last record, not before it.
            const auto ended = client.end_reason();

            std::size_t fills = 0;
            api::ObserverRecords::for_each([&]<class T>(std::type_identity<T>) {
                constexpr bool kFill = std::is_same_v<T, api::FillReport>;
                std::size_t n = 0;
                // Only fills are capped per pass; the other queues are emptied. With a cap of 100
                // and 250 fills waiting, the passes take 100, 100 and 50, the first two going on
                // without a wait.
                for (; !kFill || n < kObsFillsPerPass; ++n) {
                    auto record = client.queue<T>().try_recv().first;
                    if (!record) break;
                    forwarder_.forward(*record, out);
                }
                if constexpr (kFill) fills = n;
            });
            const auto now = Clock::now();
            // A login counts as held once a pass yields an event, or once login_settle passes with
            // the stream still open. Records that arrive together with the end therefore make it
            // Lost, not Refused.
            if (!up_ && (!out.empty() || (!ended && now - opened >= timing_.login_settle))) {
                came_up();
            }
            health_.messages(out.size());
            (void)state_.send_all(out);
            // The test for a first event above relies on the batch holding this pass's events
            // alone.
            out.clear();

            // A full pass may have left fills queued, so the end waits for a pass that takes fewer
            // than the cap.
            if (ended && fills < kObsFillsPerPass) {
                why = *ended;
                return up_ ? StreamEnd::Lost : StreamEnd::Refused;
            }
            stats(now);
            if (fills == kObsFillsPerPass) continue;  // more may be waiting
            // Wakes at the earliest of the next stop check, the next stats line and, before the
            // login has held, the moment it would count as settled.
            auto until = std::min(now + timing_.stop_check, last_stats_ + timing_.stats_period);
            if (!up_) until = std::min(until, opened + timing_.login_settle);
            (void)client.arrivals().wait_until(seen, until);
        }
    }

    chan::Receiver<std::monostate>& stop_;
    const api::RuntimeSession& session_;
    std::string endpoint_;
    DashboardState& state_;
    ObserverTiming timing_;
    ObsForwarder forwarder_;
    FeedCounters& health_;
    Clock::time_point last_stats_;
    bool up_ = false;       // this connection's login held
    bool ever_up_ = false;  // some connection's did
};

}  // namespace

void run_observer(chan::Receiver<std::monostate>& stop, const api::RuntimeSession& session,
                  std::string_view endpoint, DashboardState& state, const ObserverTiming& timing) {
    ObserverRun(stop, session, endpoint, state, timing).run();
}

// Takes the session and the state by value: the run below only refers to them, and these copies
// last until it returns.
void run_observer_thread(chan::Receiver<std::monostate> stop, api::RuntimeSession session,
                         std::shared_ptr<DashboardState> state) {
    const std::string endpoint = session.runtime.endpoints.observer;
    run_observer(stop, session, endpoint, *state);
}

}  // namespace zx::tui
