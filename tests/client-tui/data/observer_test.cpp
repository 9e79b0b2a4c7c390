/*
 * Checks the observer feed at two levels. The forwarder tests hand records straight to an
 * ObsForwarder, which appends the resulting events to a vector, and compare them as text lines
 * made by describe_event. The thread tests let run_observer work on its own thread against a
 * loopback server or a port that refuses, and read what it reports from the receiver of a shared
 * DashboardState. That thread uses members of the test fixture, so it has to be stopped through
 * the stop channel and joined before the fixture is destroyed.
 */
#include "client-tui/data/observer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "client-api/feed/encode.hpp"
#include "tests/client-api/net/refusing_port.hpp"
#include "tests/client-api/observer/obs_server.hpp"

namespace zx::tui {
namespace {

using namespace std::chrono_literals;
using api::testing::message;
using api::testing::ObsServer;
using api::testing::send_bytes;

// One line per event, enough to tell the variants and their key figures apart.
std::string describe_event(const DataEvent& e) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            // Just the branch for the held type is compiled, so a branch may name fields that
            // other variants lack.
            if constexpr (std::is_same_v<T, ev::OwnFill>) {
                return fmt::format("OwnFill {} q={}", v.fill.asset_id, v.fill.quantity);
            } else if constexpr (std::is_same_v<T, ev::ParticipantFill>) {
                return fmt::format("ParticipantFill {} q={}", v.fill.asset_id, v.fill.quantity);
            } else if constexpr (std::is_same_v<T, ev::OwnPortfolio>) {
                // Seven bare numbers: asset, cash, inventory, frozen cash, frozen inventory,
                // initial cash, initial inventory. Inventory comes before frozen cash here, unlike
                // in the record that holding() builds.
                return fmt::format("OwnPortfolio {} {} {} {} {} {} {}", v.asset_id, v.cash,
                                   v.inventory, v.frozen_cash, v.frozen_inventory, v.initial_cash,
                                   v.initial_inventory);
            } else if constexpr (std::is_same_v<T, ev::ParticipantPortfolio>) {
                return fmt::format("ParticipantPortfolio {} user={} {} {}", v.update.asset_id,
                                   v.update.user_id, v.update.cash, v.update.inventory);
            } else if constexpr (std::is_same_v<T, ev::Log>) {
                const char* level = v.level == LogLevel::Info   ? "Info"
                                    : v.level == LogLevel::Warn ? "Warn"
                                                                : "Err";
                return fmt::format("Log {} {}", level, v.text);
            } else if constexpr (std::is_same_v<T, ev::ObserverLink>) {
                return v.state == ev::ObserverState::Up     ? "ObserverLink Up"
                       : v.state == ev::ObserverState::Lost ? "ObserverLink Lost"
                                                            : "ObserverLink Refused";
            } else {
                // Variants without a branch share one text. An unexpected one still breaks a
                // comparison with a list, but the failure message won't tell which it was.
                return "other";
            }
        },
        e);
}

std::vector<std::string> describe_all(const std::vector<DataEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events)
        out.push_back(describe_event(e));
    return out;
}

// User 42 is also the user of the thread tests' session and of the participant row below. The
// default quantity gives the "q=5" in the expected lines.
api::FillReport fill(std::uint64_t asset, std::uint64_t qty = 5) {
    return {.user_id = 42,
            .asset_id = asset,
            .side = 0,
            .liquidity = 1,
            .quantity = qty,
            .price = 10'000,
            .ts_ns = 1};
}

// The four figures differ and one is negative, so two swapped fields or a lost sign show up in the
// described line.
api::PortfolioUpdate holding(std::uint64_t asset) {
    return {.user_id = 42,
            .asset_id = asset,
            .cash = 1000,
            .frozen_cash = 30,
            .inventory = -4,
            .frozen_inventory = 2};
}

// Asset ids 99999 and 100000 pin the boundary: below it a record gives the own event alone, from
// it on a participant event followed by the own one. The last two rows expect no event at all,
// since an ack shows up as a log line when its status is 4.
TEST(ObsForwarder, MapsEachRecordToItsEvents) {
    const struct {
        const char* name;
        std::function<void(ObsForwarder&, std::vector<DataEvent>&)> feed;
        std::vector<std::string> events;
    } rows[] = {
        {"exchange fill",
         [](auto& f, auto& out) { f.forward(fill(99999), out); },
         {"OwnFill 99999 q=5"}},
        {"arena fill",
         [](auto& f, auto& out) { f.forward(fill(100000), out); },
         {"ParticipantFill 100000 q=5", "OwnFill 100000 q=5"}},
        {"exchange holding",
         [](auto& f, auto& out) { f.forward(holding(99999), out); },
         {"OwnPortfolio 99999 1000 -4 30 2 1000 -4"}},
        {"arena holding",
         [](auto& f, auto& out) { f.forward(holding(100000), out); },
         {"ParticipantPortfolio 100000 user=42 1000 -4",
          "OwnPortfolio 100000 1000 -4 30 2 1000 -4"}},
        {"rejection",
         [](auto& f, auto& out) {
             // No type is named: the designated fields pick the overload for acks. The forwarder
             // has been given no asset names here, so the text has a bare "#3"; the stream test
             // below, whose session lists AUR, expects "AUR #3".
             f.forward({.order_id = 12, .asset_id = 3, .status = 4, .reason = 7}, out);
         },
         {"Log Warn REJECTED ord=12 reason=7 (asset #3)"}},
        {"rejection with wide numbers",
         [](auto& f, auto& out) {
             // The largest 64-bit order id must come out whole and without a sign, and the reason
             // as a number.
             f.forward({.order_id = UINT64_MAX, .asset_id = 100000, .status = 4, .reason = 255},
                       out);
         },
         {"Log Warn REJECTED ord=18446744073709551615 reason=255 (asset #100000)"}},
        {"accepted ack",
         [](auto& f, auto& out) { f.forward({.order_id = 12, .status = 1}, out); },
         {}},
        {"status 0 ack",
         [](auto& f, auto& out) { f.forward({.order_id = 12, .status = 0}, out); },
         {}},
    };
    for (const auto& r : rows) {
        // A new forwarder for each row, so no state carries over. The holding rows rely on it: on
        // a first holding the initial cash and inventory equal the current 1000 and -4.
        ObsForwarder f;
        std::vector<DataEvent> out;
        r.feed(f, out);
        EXPECT_EQ(describe_all(out), r.events) << r.name;
    }
}

// Counts go by record, not by event: an arena fill adds one to fills though it gives two events,
// and an accepted ack adds one to acks though it gives none. Two fills, one holding and three acks
// of different status make 2, 1 and 3.
TEST(ObsForwarder, CountsEveryRecordWhetherOrNotItShows) {
    ObsForwarder f;
    std::vector<DataEvent> out;
    EXPECT_EQ(describe_event(f.stats()), "Log Info Obs stats: fills=0 portfolios=0 acks=0");
    f.forward(fill(1), out);
    f.forward(fill(100001), out);
    f.forward(holding(1), out);
    f.forward({.status = 1}, out);
    f.forward({.status = 4}, out);
    f.forward({.status = 2}, out);
    EXPECT_EQ(describe_event(f.stats()), "Log Info Obs stats: fills=2 portfolios=1 acks=3");
}

// The relay carries every participant's fills and holdings, the user's own included, and the
// observer forwards the user's as well: one fill or holding update of the user counts once,
// the relay's copy while the relay is connected, the observer's otherwise.
TEST(ObsForwarder, TheUsersOwnArenaFillCountsOnce) {
    for (const bool relay_connected : {true, false}) {
        SCOPED_TRACE(relay_connected ? "relay connected" : "relay down");
        DashboardData d;
        ArenaRow arena;
        arena.arena_id = 5;
        arena.market_asset_id = 100000;
        d.arenas.push_back(arena);
        ParticipantRow me;
        me.user_id = 42;
        me.initial_cash = 1000;
        me.initial_price = 100;
        // The key is arena id, then user id. Arena 5 trades asset 100000, which ties this row to
        // the fill and the holding below.
        d.participants[{5, 42}] = me;
        d.books[100000].best_bid = 90;
        d.books[100000].best_ask = 110;
        // Has to be applied before the records' events, because the link state at that moment
        // decides which copy counts.
        apply_event(d, ev::MarketLink{relay_connected});

        std::vector<DataEvent> events;
        if (relay_connected) {
            events.emplace_back(ev::ParticipantFill{fill(100000)});
            events.emplace_back(ev::ParticipantPortfolio{holding(100000)});
        }
        // The forwarder is not told about the relay and gives a participant and an own event per
        // record either way. With the relay up six events are applied, two of them participant
        // fills; with it down four, one of them a participant fill. The counts below must be 1 in
        // both cases.
        ObsForwarder f;
        f.forward(fill(100000), events);
        f.forward(holding(100000), events);
        for (auto& e : events)
            apply_event(d, std::move(e));

        const ParticipantRow& row = d.participants.at({5, 42});
        EXPECT_EQ(row.fill_count, 1u);
        EXPECT_EQ(row.returns.size(), 1u);
        EXPECT_EQ(d.fills.size(), 1u) << "the user's own fill tape";
    }
}

// The observer thread run on its own thread against a loopback service.
class ObserverThread : public ::testing::Test {
  protected:
    // The session is filled before the thread starts, as the thread reads it without a lock.
    // Endpoint and timing are captured by copy because callers pass temporaries; the rest is
    // reached through this, so the fixture has to outlive the thread.
    void start(const std::string& endpoint, ObserverTiming timing) {
        session.token[0] = 9;
        session.user_id = 42;
        api::AssetDescription aur;
        aur.asset_id = 3;
        aur.symbol = "AUR";
        session.assets.push_back(aur);
        thread = std::thread([this, endpoint, timing] {
            run_observer(stop_rx, session, endpoint, state, timing);
            // Set once run_observer has come back, which lets a test tell an ended thread from one
            // that waits.
            returned.store(true);
        });
    }
    // Dropping the sender is the stop signal; without it the join would wait on a thread that
    // keeps retrying. A server local to the test body is already gone by now, so the thread may be
    // reconnecting. A test that joined by itself leaves nothing joinable here.
    void TearDown() override {
        stop_tx.reset();
        if (thread.joinable()) thread.join();
    }
    // Events until `n` arrived or `limit` passed.
    std::vector<std::string> events(std::size_t n, std::chrono::milliseconds limit = 3s) {
        std::vector<std::string> out;
        // One deadline for the whole call, so events that trickle in can't stretch the wait beyond
        // the limit.
        const auto until = std::chrono::steady_clock::now() + limit;
        while (out.size() < n) {
            auto [e, err] = state.receiver().recv_until(until);
            // The caller then gets a list shorter than n, which is why tests that index it assert
            // its size first.
            if (!e) break;
            out.push_back(describe_event(*e));
        }
        return out;
    }

    api::RuntimeSession session;
    DashboardState state;
    // No value is sent through this channel; the tests signal by closing it.
    chan::Sender<std::monostate> stop_tx;
    chan::Receiver<std::monostate> stop_rx;
    std::atomic<bool> returned{false};
    std::thread thread;

  public:
    ObserverThread() {
        // Structured bindings declare new names and can't assign to members, hence the two moves.
        auto [tx, rx] = chan::bounded<std::monostate>(1);
        stop_tx = std::move(tx);
        stop_rx = std::move(rx);
    }
};

// An hour between statistics lines keeps them out of tests that expect an exact list of events.
// Fields left alone keep their defaults, such as the first back-off, which the stream test sees as
// 1000ms.
ObserverTiming quiet_stats() {
    ObserverTiming t;
    t.stats_period = 1h;
    t.client.read_timeout = 100ms;
    t.login_settle = 10ms;
    return t;
}

// An observer that cannot be reached is tried again, later each time, and never given up.
TEST_F(ObserverThread, UnreachableServiceIsTriedAgainLaterEachTime) {
    const net::RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    const std::string ep = refusing.endpoint();
    ObserverTiming timing = quiet_stats();
    // The waits run 20, 40, 40: the second reaches the cap and the third stays there.
    timing.initial_backoff = 20ms;
    timing.max_backoff = 40ms;
    start(ep, timing);

    // All three events are warnings: a service that was never up gives no "ObserverLink Lost".
    const auto got = events(3);
    ASSERT_EQ(got.size(), 3u);
    for (std::size_t i = 0; i < got.size(); ++i) {
        // The system's reason stands between the two checked parts. Its wording varies, so the
        // line is compared at its start and its end.
        EXPECT_TRUE(got[i].starts_with(fmt::format(
            "Log Warn Obs connect failed ({}): ObsClient: failed to connect to {}: ", ep, ep)))
            << got[i];
        EXPECT_TRUE(got[i].ends_with(fmt::format(" — retry in {}ms", i == 0 ? 20 : 40))) << got[i];
    }
    EXPECT_FALSE(returned.load());
}

TEST_F(ObserverThread, ForwardsTheStreamAndReportsItsEnd) {
    ObsServer server([](net::Socket& s) {
        std::vector<std::byte> bytes;
        for (const auto& m :
             {message(api::kind_of<api::FillReport>, api::encode(fill(100000))),
              message(api::kind_of<api::PortfolioUpdate>, api::encode(holding(3))),
              message(api::kind_of<api::OrderAck>,
                      api::encode(
                          api::OrderAck{.order_id = 12, .asset_id = 3, .status = 4, .reason = 7}))})
            bytes.insert(bytes.end(), m.begin(), m.end());
        // The three messages go out as one run of bytes, so the client has to find their borders
        // itself, and it must deliver them all before it reports the close that follows.
        send_bytes(s, bytes);
        s.close();
    });
    start(server.endpoint(), quiet_stats());

    // Eight events: two for the connection, two for the arena fill, one each for the holding and
    // the rejection, and two for the end.
    EXPECT_EQ(events(8), (std::vector<std::string>{
                             "Log Info Obs connected: " + server.endpoint(),
                             "ObserverLink Up",
                             "ParticipantFill 100000 q=5",
                             "OwnFill 100000 q=5",
                             "OwnPortfolio 3 1000 -4 30 2 1000 -4",
                             "Log Warn REJECTED ord=12 reason=7 (asset AUR #3)",
                             "Log Warn Obs stream ended: end of stream — reconnecting in 1000ms",
                             "ObserverLink Lost",
                         }));
    // The end is said once; the thread waits its back-off, running until stopped.
    EXPECT_TRUE(events(1, 100ms).empty());
    // The 100 ms spent above are short against the 1000 ms back-off, so a new attempt isn't due
    // yet.
    EXPECT_FALSE(returned.load());
    stop_tx.reset();
    // The thread ends some time after the sender is dropped, so a single look could still read
    // false.
    EXPECT_TRUE(ObsServer::wait([&] { return returned.load(); }));
}

TEST_F(ObserverThread, StatisticsLineEveryPeriodWithoutTraffic) {
    ObsServer server;
    ObserverTiming timing = quiet_stats();
    timing.stats_period = 60ms;
    start(server.endpoint(), timing);

    const auto t0 = std::chrono::steady_clock::now();
    const auto got = events(5);
    const auto took = std::chrono::steady_clock::now() - t0;
    ASSERT_EQ(got.size(), 5u);
    // A login the service keeps open is taken as accepted, without a message.
    EXPECT_EQ(got[0], "Log Info Obs connected: " + server.endpoint());
    EXPECT_EQ(got[1], "ObserverLink Up");
    for (std::size_t i = 2; i < got.size(); ++i)
        EXPECT_EQ(got[i], "Log Info Obs stats: fills=0 portfolios=0 acks=0");
    // Five events are two for the connection and three statistics lines, hence three periods or
    // 180 ms. The 10 ms off allow for t0 being taken after the thread was started.
    EXPECT_GE(took, 3 * 60ms - 10ms);  // one line per period, not one per pass
}

// Asleep on a silent service, the thread still ends soon after the stop.
TEST_F(ObserverThread, AStopEndsTheWaitingThreadPromptly) {
    ObsServer server;
    start(server.endpoint(), quiet_stats());
    // Waiting for this line makes sure the thread has reached the service, so the stop doesn't
    // catch it while it is still starting.
    ASSERT_EQ(events(1), std::vector<std::string>{"Log Info Obs connected: " + server.endpoint()});
    const auto t0 = std::chrono::steady_clock::now();
    stop_tx.reset();
    thread.join();
    EXPECT_TRUE(returned.load());
    // Sleeping until the next statistics line would take an hour, so the bound shows that the stop
    // itself wakes the thread.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
}

}  // namespace
}  // namespace zx::tui
