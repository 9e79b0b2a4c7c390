#include "client-tui/data/market.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client-api/feed/records.hpp"
#include "client-api/log/logger.hpp"
#include "client-api/net/tcp.hpp"
#include "client-tui/data/stop.hpp"

namespace zx::tui {
namespace {

constexpr std::string_view kMarketLogTarget = "zentrivox_tui::data::market";
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
constexpr auto kAll = std::numeric_limits<std::size_t>::max();

// One started receiver with everything the market thread shares with it.
struct RelayLink {
    std::shared_ptr<api::MarketStore> store = std::make_shared<api::MarketStore>();
    std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(true);
    api::RelayQueueEnds queues;
    std::thread thread;

    RelayLink() = default;
    RelayLink(RelayLink&&) = default;
    RelayLink& operator=(RelayLink&&) = delete;
    ~RelayLink() { stop(); }

    bool connected() const { return store->connected.load(std::memory_order_acquire); }
    void stop() {
        if (!running) return;  // moved from
        running->store(false, std::memory_order_release);
        if (thread.joinable()) thread.join();
        store->set_connected(false);
    }
};

Result<RelayLink> start_link(const std::string& endpoint, const api::RelayTiming& timing,
                             std::shared_ptr<const FrameHold> frame_hold,
                             api::rec::RecordTap record) {
    auto addr = net::resolve(net::strip_tcp_prefix(endpoint));
    if (!addr) return std::unexpected(addr.error());
    RelayLink link;
    link.store->frame_hold = std::move(frame_hold);
    auto [senders, receivers] = api::make_relay_queues();
    link.queues = std::move(receivers);
    senders.record = std::move(record);
    auto thread =
        api::start_relay_receiver(*addr, link.store, link.running, std::move(senders), timing);
    if (!thread) return std::unexpected(thread.error());
    link.thread = std::move(*thread);
    return link;
}

enum class LinkEnd { Stopped, Replace };

// "5s", or "250ms" below a second.
std::string format_silence(Clock::duration d) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    return ms >= 1000 ? fmt::format("{}s", ms / 1000) : fmt::format("{}ms", ms);
}

class MarketThread {
  public:
    MarketThread(chan::Receiver<std::monostate> stop, std::string endpoint,
                 std::shared_ptr<DashboardState> state, const MarketOptions& options)
        : stop_(std::move(stop)),
          endpoint_(std::move(endpoint)),
          state_(std::move(state)),
          opt_(options) {}

    void run() {
        auto backoff = opt_.initial_backoff;
        for (;;) {
            if (stop_signalled(stop_)) return farewell();
            auto link =
                start_link(endpoint_, opt_.relay, state_->frame_hold(), state_->record_tap());
            if (!link) {
                const auto why = link.error().to_string();
                state_->send(
                    ev::Log{LogLevel::Warn, fmt::format("Market connect failed: {} — retry in {}ms",
                                                        why, backoff.count())});
                log::warn(kMarketLogTarget, "Market connect failed: {}, backoff={}ms", why,
                          backoff.count());
                if (!wait_or_stop(backoff)) return farewell();
                backoff = std::min(backoff * 2, opt_.max_backoff);
                continue;
            }
            backoff = opt_.initial_backoff;
            if (stream(*link) == LinkEnd::Stopped) return farewell();
        }
    }

  private:
    void farewell() { log::info(kMarketLogTarget, "Market thread shutting down"); }

    void sleep(std::chrono::milliseconds d) {
        if (opt_.sleep) {
            opt_.sleep(d);
        } else {
            std::this_thread::sleep_for(d);
        }
    }

    // False when the stop arrived during the wait.
    bool wait_or_stop(std::chrono::milliseconds total) {
        const auto step = std::max(opt_.backoff_step, std::chrono::milliseconds(1));
        for (std::chrono::milliseconds left = total; left.count() > 0; left -= step) {
            if (stop_signalled(stop_)) return false;
            sleep(std::min(step, left));
        }
        return true;
    }

    void info(const std::string& line) {
        log::info(kMarketLogTarget, "{}", line);
        state_->send(ev::Log{LogLevel::Info, line});
    }
    void warn(const std::string& line) {
        log::warn(kMarketLogTarget, "{}", line);
        state_->send(ev::Log{LogLevel::Warn, line});
    }

    // The link as the event log tells it: up only once the socket is, every loss and every
    // return, and a relay that stays connected but sends no book.
    void note_link(bool connected, std::optional<bool> shown) {
        if (connected) {
            info(fmt::format("Market: {} to {}", ever_connected_ ? "reconnected" : "connected",
                             endpoint_));
            ever_connected_ = true;
        } else if (shown.value_or(false)) {
            warn("Market relay connection lost");
        }
    }

    // Forwards records as they come and the link state when it changes; sleeps on the
    // receiver's wake-up between passes.
    LinkEnd stream(RelayLink& link) {
        bool seen_snapshot = false;
        std::optional<bool> shown;  // the link state last sent
        constexpr auto kUp = Clock::time_point::max();
        auto down_since = kUp;      // when the relay went down after data, or kUp
        auto heard = Clock::now();  // the last snapshot, or the link coming up
        bool silent = false;        // said so in the event log
        for (;;) {
            if (stop_signalled(stop_)) {
                link.stop();
                return LinkEnd::Stopped;
            }
            // Read before draining: anything queued after this wakes the wait below.
            const auto seen = link.store->changed.epoch();
            const std::size_t snapshots = drain(link.queues);
            seen_snapshot = seen_snapshot || snapshots > 0;

            const bool connected = link.connected();
            FeedCounters& health = (*state_->feed_health())[Feed::Relay];
            health.set_state(connected ? FeedState::Connected : FeedState::Reconnecting);
            health.messages(snapshots);
            // Before any data the receiver is given time, but the dot tells the truth.
            const auto now = Clock::now();
            // Books came, so the link was up, even when it went again before this pass looked:
            // the log and the dot say so rather than skip a connection that delivered.
            if (snapshots > 0 && !connected && shown != true) {
                state_->send(ev::MarketLink{true});
                note_link(true, shown);
                shown = true;
            }
            if (shown != connected) {
                state_->send(ev::MarketLink{connected});
                note_link(connected, shown);
                shown = connected;
                heard = now;
            }
            if (snapshots > 0) {
                heard = now;
                if (std::exchange(silent, false)) info("Market relay: books again");
            } else if (connected && !silent && now - heard > opt_.silent_limit) {
                warn(fmt::format("Market relay connected but sent no book for {}",
                                 format_silence(now - heard)));
                silent = true;
            }
            if (!seen_snapshot || connected) {
                down_since = kUp;
            } else if (down_since == kUp) {
                down_since = now;
            } else if (now - down_since >= opt_.relay_down_limit) {
                warn("Market relay disconnected — reconnecting…");
                state_->send(ev::MarketLink{false});
                link.stop();
                return LinkEnd::Replace;
            }
            if (snapshots == opt_.snapshots_per_pass) continue;  // more may be waiting
            auto until = now + opt_.stop_check;
            if (down_since != kUp) until = std::min(until, down_since + opt_.relay_down_limit);
            if (connected && !silent) until = std::min(until, heard + opt_.silent_limit + 1ms);
            (void)link.store->changed.wait_until(seen, until);
        }
    }

    // Forwards up to one pass's worth of snapshots and everything else waiting; returns the
    // number of snapshots taken.
    std::size_t drain(api::RelayQueueEnds& q) {
        // Sent together: the aggregator wakes once for what one receive brought.
        out_.clear();
        std::size_t snapshots = 0;
        api::RelayRecords::for_each([&]<class T>(std::type_identity<T>) {
            constexpr bool kBook = std::is_same_v<T, api::BookSnapshot>;
            const std::size_t n = q.of<T>().drain(
                kBook ? opt_.snapshots_per_pass : kAll,
                [&](api::wire::View<T> v) { out_.emplace_back(relay_event(v.decode())); });
            if constexpr (kBook) snapshots = n;
        });
        (void)state_->send_all(out_);
        return snapshots;
    }

    chan::Receiver<std::monostate> stop_;
    std::string endpoint_;
    std::shared_ptr<DashboardState> state_;
    MarketOptions opt_;
    bool ever_connected_ = false;
    std::vector<DataEvent> out_;  // one pass's events, kept to reuse its room
};

}  // namespace

void run_market_thread(chan::Receiver<std::monostate> stop, std::string relay_endpoint,
                       std::shared_ptr<DashboardState> state) {
    run_market_thread(std::move(stop), std::move(relay_endpoint), std::move(state),
                      MarketOptions{});
}

void run_market_thread(chan::Receiver<std::monostate> stop, std::string relay_endpoint,
                       std::shared_ptr<DashboardState> state, const MarketOptions& options) {
    MarketThread(std::move(stop), std::move(relay_endpoint), std::move(state), options).run();
}

}  // namespace zx::tui
