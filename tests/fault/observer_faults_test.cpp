// A misbehaving observer service against the observer thread and its reader: the thread
// forwards what it can, reports the end of the stream once per connection, connects again
// with a back-off, marks what the observer feeds while it is lost, and runs until stopped.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "client-api/feed/encode.hpp"
#include "client-api/observer/obs_protocol.hpp"
#include "client-tui/data/observer.hpp"
#include "tests/fault/harness.hpp"

namespace zx::fault {
namespace {

using Bytes = std::vector<std::byte>;

// The announced length changes the header only, never the bytes that follow. An empty payload
// announced as 0xFFFF'FFFF is therefore a bare header that claims almost 4 GiB.
Bytes message(std::uint16_t kind, std::span<const std::byte> payload,
              std::optional<std::uint32_t> announced = std::nullopt) {
    Bytes out(api::kFeedHeaderSize + payload.size());
    api::write_header(std::span<std::byte, api::kFeedHeaderSize>(out.data(), api::kFeedHeaderSize),
                      kind, announced.value_or(static_cast<std::uint32_t>(payload.size())));
    std::ranges::copy(payload, out.begin() + api::kFeedHeaderSize);
    return out;
}

// The quantity is the one field that varies, so the tests use it to tell which fills arrived and
// in what order.
Bytes fill(std::uint64_t quantity) {
    return message(
        api::kind_of<api::FillReport>,
        api::encode(api::FillReport{.user_id = 42, .asset_id = 3, .quantity = quantity}));
}

Bytes join_bytes(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The standard fixes the sequence of mt19937 for a given seed, so a failing seed gives the same
// bytes again. The cast keeps the low eight bits of each number.
Bytes noise(std::size_t n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    Bytes out(n);
    for (auto& b : out)
        b = static_cast<std::byte>(gen());
    return out;
}

// What the service does once it has read the login.
struct Play {
    Bytes first;
    std::chrono::milliseconds pause{0};
    Bytes then;
    std::optional<Ending> ending;  // none: hold the connection open
};

Play sends(Bytes first, std::chrono::milliseconds pause = 0ms, Bytes then = {}) {
    return Play{std::move(first), pause, std::move(then), std::nullopt};
}
Play ends(Bytes first, Ending how) {
    return Play{std::move(first), 0ms, {}, how};
}

// Kept short because the rows wait in multiples of it.
constexpr auto kReadTimeout = 200ms;

// The fills must match exactly and in order, while ended needs to match only the start of a log
// line, since the text after it may vary.
struct ObsRow {
    std::string name;
    Play play;
    std::vector<std::uint64_t> fills;  // quantities forwarded
    std::string ended;                 // how the stream's end is reported; empty: it is not
};
void PrintTo(const ObsRow& r, std::ostream* os) {
    *os << r.name;
}

std::vector<ObsRow> obs_rows() {
    const auto cut = fill(9);
    // Two cuts of the same fill: 40 bytes reach past the header into the payload, 10 stop inside
    // the header.
    const Bytes cut_payload(cut.begin(), cut.begin() + 40);
    const Bytes cut_header(cut.begin(), cut.begin() + 10);
    // 600 ms, well over the read timeout. The same pause is used twice: between two whole messages
    // it must do no harm, inside a payload it must end the stream.
    const auto stall = 3 * kReadTimeout;
    return {
        {"blocks_without_the_magic",
         sends(join_bytes({Bytes(48, std::byte{0xAB}), fill(1)})),
         {1},
         ""},
        {"unknown_kind_with_an_odd_payload",
         sends(join_bytes({message(999, Bytes(37)), fill(2)})),
         {2},
         ""},
        {"fill_payload_too_short",
         sends(join_bytes({message(api::kind_of<api::FillReport>, Bytes(90)), fill(3)})),
         {3},
         ""},
        {"quiet_between_messages", sends(fill(1), stall, fill(2)), {1, 2}, ""},
        {"four_gigabyte_payload_announced",
         sends(join_bytes({fill(1), message(api::kind_of<api::FillReport>, {}, 0xFFFF'FFFF)})),
         {1},
         "Obs stream ended: announced payload of 4294967295 bytes"},
        {"stall_inside_a_payload",
         sends(join_bytes({fill(1), cut_payload}), stall, fill(2)),
         {1},
         "Obs stream ended: payload stalled"},
        // Nothing came and the stream closed at once: the login was refused.
        {"close_after_the_login", ends({}, Ending::Close), {}, "Obs login refused ("},
        {"reset_after_a_fill", ends(fill(1), Ending::Reset), {1}, "Obs stream ended: "},
        {"close_inside_a_header",
         ends(join_bytes({fill(1), cut_header}), Ending::Close),
         {1},
         "Obs stream ended: "},
    };
}

class Observer : public ::testing::TestWithParam<ObsRow> {};

TEST_P(Observer, ForwardWhatCanBeReadAndSayWhyItEnded) {
    const ObsRow& r = GetParam();
    // The script reads the whole login before it plays the row, so nothing is sent to a client
    // that has not yet asked.
    LoopbackServer service([&](Conn& c, int) {
        Bytes login(api::kObserverLoginMessageSize);
        if (!c.read(login)) return;
        if (!r.play.first.empty() && !c.send(r.play.first)) return;
        if (r.play.pause > 0ms) std::this_thread::sleep_for(r.play.pause);
        if (!r.play.then.empty() && !c.send(r.play.then)) return;
        if (r.play.ending) return c.end(*r.play.ending);
        // Without an ending the connection stays open, so an end the thread reports comes from the
        // reader's own judgement and not from a close.
        hold_until_peer_closes(c.socket(), 60s);
    });
    auto state = std::make_shared<DashboardState>();
    EventTap tap(state);
    tui::ObserverTiming timing;
    // An hour keeps the periodic statistics out of a test that lasts seconds.
    timing.stats_period = 1h;
    timing.client.read_timeout = kReadTimeout;
    timing.initial_backoff = 1h;  // one connection per row; the reconnects have rows below
    api::RuntimeSession session;
    session.user_id = 42;
    session.token.fill(7);
    // The thread uses state, session and timing by reference. They are declared before the worker
    // and so are destroyed after it.
    Worker worker([&, endpoint = service.endpoint()](chan::Receiver<std::monostate> stop) {
        tui::run_observer(stop, session, endpoint, *state, timing);
    });

    // Counts both ways of reporting an end, so a stream reported as ended and also as refused
    // would show up as two.
    auto ended_lines = [&] {
        return tap.count_logs([](const std::string& t) {
            return t.starts_with("Obs stream") || t.starts_with("Obs login refused");
        });
    };
    // Waits for at least the expected number; the exact comparison follows once the worker is
    // stopped, so a surplus fill is caught as well.
    ASSERT_TRUE(eventually([&] { return tap.fills().size() >= r.fills.size(); }));
    if (!r.ended.empty()) {
        ASSERT_TRUE(eventually([&] { return ended_lines() > 0; }));
    } else {
        // Long enough for a wrongly ended reader to have said so.
        std::this_thread::sleep_for(2 * kReadTimeout);
    }
    EXPECT_FALSE(worker.returned()) << "the observer thread runs until stopped";
    EXPECT_TRUE(worker.stop());
    tap.finish();
    EXPECT_EQ(tap.fills(), r.fills);
    EXPECT_EQ(service.accepted(), 1) << "the next attempt waits its back-off";
    // One connection may report its end once at most: a second line would mean the same loss was
    // told twice.
    EXPECT_EQ(ended_lines(), r.ended.empty() ? 0u : 1u);
    if (!r.ended.empty()) {
        const auto texts = tap.log_texts();
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
            return t.starts_with(r.ended);
        })) << ::testing::PrintToString(texts);
    }
}

INSTANTIATE_TEST_SUITE_P(ObserverFaults, Observer, ::testing::ValuesIn(obs_rows()),
                         [](const auto& info) { return info.param.name; });

// Uses asset 3, the key under which ObserverRun::cash looks the holdings up.
Bytes holding(std::int64_t cash) {
    return message(api::kind_of<api::PortfolioUpdate>,
                   api::encode(api::PortfolioUpdate{.user_id = 42, .asset_id = 3, .cash = cash}));
}

// One observer thread with its dashboard. The worker is the last member because its thread uses
// state and session as soon as it starts; endpoint and timing are copied since the thread outlives
// the constructor's arguments.
struct ObserverRun {
    std::shared_ptr<DashboardState> state = std::make_shared<DashboardState>();
    EventTap tap{state};
    api::RuntimeSession session;
    Worker worker;

    ObserverRun(const std::string& endpoint, tui::ObserverTiming timing)
        : worker([this, endpoint, timing](chan::Receiver<std::monostate> stop) {
              tui::run_observer(stop, session, endpoint, *state, timing);
          }) {}

    // Empty until a portfolio for asset 3 has arrived, so comparing it with 1000 is simply false
    // before that and can't be mistaken for a cash value of zero.
    std::optional<std::int64_t> cash() const {
        return tap.with_data([](const DashboardData& d) -> std::optional<std::int64_t> {
            const auto it = d.portfolios.find(3);
            if (it == d.portfolios.end()) return std::nullopt;
            return it->second.cash;
        });
    }
    bool lost() const {
        return tap.with_data([](const DashboardData& d) { return d.observer_lost_at.has_value(); });
    }
    bool refused() const {
        return tap.with_data([](const DashboardData& d) { return d.session_refused; });
    }
};

// Doubling from 50 ms reaches the 400 ms limit after three steps (100, 200, 400), so a test sees
// the whole back-off within about a second.
tui::ObserverTiming quick_backoff() {
    tui::ObserverTiming t;
    t.stats_period = 1h;
    t.client.read_timeout = kReadTimeout;
    t.initial_backoff = 50ms;
    t.max_backoff = 400ms;
    return t;
}

// The stream breaks; while it is down the dashboard marks what it feeds, and the next
// connection brings the holdings again and clears the marks.
TEST(ObserverFaults, LostAndBackRefreshesAndClearsTheMarks) {
    // Set by the test while the service's script reads it on another thread.
    std::atomic<bool> come_back{false};
    LoopbackServer service([&](Conn& c, int i) {
        Bytes login(api::kObserverLoginMessageSize);
        if (!c.read(login)) return;
        // The first connection delivers holdings before it closes, which makes the close a lost
        // stream and not a refused login.
        if (i == 0) {
            if (c.send(holding(1000))) c.end(Ending::Close);
            return;
        }
        if (!come_back.load()) return c.end(Ending::Reset);  // away: no login holds
        if (c.send(holding(2000))) hold_until_peer_closes(c.socket(), 60s);
    });
    tui::ObserverTiming timing = quick_backoff();
    timing.login_settle = 100ms;
    ObserverRun run(service.endpoint(), timing);
    ASSERT_TRUE(eventually([&] { return run.cash() == 1000; }));
    ASSERT_TRUE(eventually([&] { return run.lost(); })) << "the loss was not marked";
    // Leaves time for further attempts, which the service resets. Neither the mark nor the old
    // holdings may change because of them.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(run.lost());
    EXPECT_EQ(run.cash(), 1000);
    // From here the next login is answered. The wait below has to outlast the back-off already
    // running, at most 400 ms.
    come_back.store(true);
    ASSERT_TRUE(eventually([&] { return run.cash() == 2000; }, 5s)) << "not refreshed";
    EXPECT_TRUE(eventually([&] { return !run.lost() && !run.refused(); })) << "the marks stayed";
    EXPECT_TRUE(run.worker.stop());
    run.tap.finish();
    const auto texts = run.tap.log_texts();
    const auto has = [&](const std::string& start) {
        return std::ranges::any_of(texts,
                                   [&](const std::string& t) { return t.starts_with(start); });
    };
    EXPECT_TRUE(has("Obs connected: " + service.endpoint()));
    EXPECT_TRUE(has("Obs stream ended: end of stream — reconnecting in 50ms"));
    EXPECT_TRUE(has("Obs reconnected: " + service.endpoint()));
    // At least three: the one that broke, one or more reset while the service was away, and the
    // one that stayed.
    EXPECT_GE(service.accepted(), 3);
}

// After a server restart the session is gone: every new login is closed at once. The
// dashboard keeps the loss marked, says the session is refused, and the attempts slow down
// to the longest back-off instead of hammering the service.
TEST(ObserverFaults, LostForGoodWithTheSessionRefused) {
    // Declared before the service, whose script fills it, so that it outlives that script.
    std::vector<Clock::time_point> attempts;
    std::mutex mu;
    LoopbackServer service([&](Conn& c, int i) {
        Bytes login(api::kObserverLoginMessageSize);
        if (!c.read(login)) return;
        {
            // Noted once the login has arrived, so a connection that never logs in doesn't count
            // as an attempt.
            std::lock_guard lk(mu);
            attempts.push_back(Clock::now());
        }
        // Only the first login gets data. The later ones are closed without a single byte, which
        // is what the reader takes for a refusal.
        if (i == 0 && !c.send(holding(1000))) return;
        c.end(Ending::Close);
    });
    ObserverRun run(service.endpoint(), quick_backoff());
    ASSERT_TRUE(eventually([&] { return run.refused(); }, 5s)) << "the refusal was not told";
    EXPECT_TRUE(run.lost());
    EXPECT_EQ(run.cash(), 1000) << "the last known holdings stay, marked";
    ASSERT_TRUE(eventually([&] { return service.accepted() >= 5; }, 10s));
    EXPECT_TRUE(run.worker.stop());
    run.tap.finish();
    EXPECT_TRUE(run.refused());
    // Five accepted connections, less the first, which ended as a broken stream, and less the
    // last, which may still be under way when the worker is stopped, leave three certain refusals.
    EXPECT_GE(run.tap.count_logs(
                  [](const std::string& t) { return t.starts_with("Obs login refused ("); }),
              3u);
    std::lock_guard lk(mu);
    // 50, 100, 200, 400, 400 ms between attempts: doubling, then held at the longest.
    for (std::size_t k = 2; k < attempts.size() && k < 5; ++k)
        EXPECT_GE(attempts[k] - attempts[k - 1], 50ms * (1 << (k - 1)) - 10ms) << k;
}

// Random bytes, whatever they decode to, never bring the thread down.
TEST(ObserverNoise, RandomBytesNeverEndTheThread) {
    for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        LoopbackServer service([&](Conn& c, int) {
            Bytes login(api::kObserverLoginMessageSize);
            if (!c.read(login)) return;
            // Some of it with the magic in place, so headers with wild lengths come up.
            Bytes bytes = noise(16 * 1024, seed);
            // Steps are multiples of 24 bytes: the marks fall at 0, 24, 144, 264 and then every
            // 120 bytes. The condition keeps the second marked byte inside the buffer.
            for (std::size_t at = 0; at + 2 <= bytes.size(); at += 24 * (1 + at % 5)) {
                bytes[at] = std::byte{0xEF};
                bytes[at + 1] = std::byte{0xBE};
            }
            // Held open after the noise, so if the stream ends it is because of what the reader
            // made of the bytes.
            if (c.send(bytes)) hold_until_peer_closes(c.socket(), 60s);
        });
        auto state = std::make_shared<DashboardState>();
        EventTap tap(state);
        tui::ObserverTiming timing;
        timing.stats_period = 1h;
        timing.client.read_timeout = 100ms;
        timing.initial_backoff = 1h;  // a stream the noise ends is not tried again here
        api::RuntimeSession session;
        session.user_id = 42;
        Worker worker([&, endpoint = service.endpoint()](chan::Receiver<std::monostate> stop) {
            tui::run_observer(stop, session, endpoint, *state, timing);
        });
        // Some event has to arrive first; otherwise a thread that never handled the noise would
        // pass as well.
        ASSERT_TRUE(eventually([&] { return tap.events() > 0; }));
        std::this_thread::sleep_for(300ms);
        // The stream itself may have ended by now, but the thread has to sit out its back-off and
        // return only when stopped.
        EXPECT_FALSE(worker.returned());
        EXPECT_TRUE(worker.stop());
        EXPECT_EQ(service.accepted(), 1);
    }
}

}  // namespace
}  // namespace zx::fault
