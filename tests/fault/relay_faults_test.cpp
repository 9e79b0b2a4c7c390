// A misbehaving market relay against the market thread and its receiver: whatever the relay
// does, the thread keeps running, the receiver reconnects, and the next good frame reaches
// the dashboard exactly once.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "client-api/feed/encode.hpp"
#include "client-tui/data/lookups.hpp"
#include "client-tui/data/market.hpp"
#include "client-tui/ui/widgets/feed_health.hpp"
#include "tests/fault/harness.hpp"

namespace zx::fault {
namespace {

std::vector<std::byte> book_frame(std::uint64_t asset_id) {
    api::BookSnapshot s;
    s.asset_id = asset_id;
    s.bids[0] = {990'000, 5};
    s.asks[0] = {1'010'000, 7};
    std::vector<std::byte> out;
    api::append_frame(out, s);
    return out;
}

std::vector<std::byte> length_prefix(std::uint32_t n) {
    std::vector<std::byte> out(4);
    net::put_u32_le(out.data(), n);
    return out;
}

std::vector<std::byte> join(std::initializer_list<std::vector<std::byte>> parts) {
    std::vector<std::byte> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Short pauses so that hundreds of reconnects fit in a unit test; the deadline stays long
// enough that a loaded machine does not cut a frame that is merely slow.
api::RelayTiming quick_relay() {
    return api::RelayTiming{.connect_timeout = 1000ms,
                            .retry_pause = 1ms,
                            .receive_timeout = 20ms,
                            .partial_deadline = 5000ms};
}

// The market thread as the data hub runs it, with a tap in place of the aggregator.
struct MarketUnderTest {
    std::shared_ptr<DashboardState> state = std::make_shared<DashboardState>();
    EventTap tap{state};
    Worker worker;

    MarketUnderTest(const std::string& endpoint, api::RelayTiming relay)
        : worker([endpoint, relay, state = state](chan::Receiver<std::monostate> stop) {
              tui::MarketOptions opt;
              opt.relay = relay;
              tui::run_market_thread(std::move(stop), endpoint, state, opt);
          }) {}

    // A thousand reconnects take a while under a sanitizer.
    bool books_reach(std::size_t n, std::chrono::milliseconds limit = 90s) {
        return eventually([&] { return tap.books().size() >= n; }, limit);
    }
    // The thread ran until told to stop, then stopped promptly, and its receiver was never
    // replaced.
    void expect_clean_end() {
        EXPECT_FALSE(worker.returned()) << "the market thread ended by itself";
        EXPECT_TRUE(worker.stop());
        tap.finish();
        EXPECT_EQ(tap.count_logs(
                      [](const std::string& t) { return t.starts_with("Market: connected to"); }),
                  1u);
        EXPECT_EQ(tap.count_logs([](const std::string& t) {
            return t.starts_with("Market relay disconnected");
        }),
                  0u);
    }
};

std::vector<std::uint64_t> one_to(std::uint64_t n) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t i = 1; i <= n; ++i)
        out.push_back(i);
    return out;
}

// For every byte offset k of a frame, one connection sends the frame's first k bytes and
// ends, and the next sends a whole frame for asset k + 1 and closes. The cut frame never
// shows; every whole one shows once, in order.
class DisconnectAtEveryByteOffset : public ::testing::TestWithParam<Ending> {};

TEST_P(DisconnectAtEveryByteOffset, OfAFrame) {
    const Ending how = GetParam();
    const auto cut = book_frame(999'999);
    const std::size_t offsets = cut.size();
    LoopbackServer relay([&](Conn& c, int i) {
        const auto offset = static_cast<std::size_t>(i / 2);
        if (offset >= offsets) {
            if (c.send(book_frame(offset + 1))) hold_until_peer_closes(c.socket(), 60s);
            return;
        }
        if (i % 2 == 1) {
            (void)c.send(book_frame(offset + 1));
            return c.end(Ending::Close);
        }
        if (offset > 0 && !c.send(std::span(cut).first(offset))) return;
        c.end(how);
    });
    MarketUnderTest market(relay.endpoint(), quick_relay());
    ASSERT_TRUE(market.books_reach(offsets + 1))
        << ::testing::PrintToString(market.tap.books()) << " accepted " << relay.accepted();
    EXPECT_EQ(relay.accepted(), static_cast<int>(2 * offsets + 1));
    market.expect_clean_end();
    EXPECT_EQ(market.tap.books(), one_to(offsets + 1));
}

INSTANTIATE_TEST_SUITE_P(RelayFaults, DisconnectAtEveryByteOffset,
                         ::testing::Values(Ending::Close, Ending::Reset), [](const auto& info) {
                             return std::string(info.param == Ending::Close
                                                    ? "disconnect_at_every_byte_offset_by_close"
                                                    : "disconnect_at_every_byte_offset_by_reset");
                         });

// Each byte in a send of its own with a pause behind it, so most reads find one byte.
TEST(RelayFaults, OneBytePerRead) {
    const auto stream = join({book_frame(1), book_frame(2), book_frame(3)});
    LoopbackServer relay([&](Conn& c, int) {
        (void)net::set_nodelay(c.socket());
        for (std::size_t at = 0; at < stream.size(); ++at) {
            if (!c.send(std::span(stream).subspan(at, 1))) return;
            std::this_thread::sleep_for(100us);
        }
        hold_until_peer_closes(c.socket(), 60s);
    });
    MarketUnderTest market(relay.endpoint(), quick_relay());
    ASSERT_TRUE(market.books_reach(3));
    market.expect_clean_end();
    EXPECT_EQ(market.tap.books(), one_to(3));
    EXPECT_EQ(relay.accepted(), 1);
}

// A relay that stops inside a frame is given up after the partial deadline and the next
// connection's frame gets through; one that is quiet between frames is kept.
struct StallRow {
    std::string name;
    std::size_t sent;  // bytes of frame 2 before the stall; 0 = silence before frame 2
    int connections;
};
void PrintTo(const StallRow& r, std::ostream* os) {
    *os << r.name;
}

class Stall : public ::testing::TestWithParam<StallRow> {};

TEST_P(Stall, ThenTheNextFrameGetsThrough) {
    const StallRow& r = GetParam();
    auto timing = quick_relay();
    timing.partial_deadline = 300ms;
    const auto second = book_frame(2);
    std::atomic<bool> client_left{false};
    LoopbackServer relay([&](Conn& c, int i) {
        if (i > 0) {
            if (c.send(book_frame(2))) hold_until_peer_closes(c.socket(), 60s);
            return;
        }
        if (!c.send(book_frame(1))) return;
        if (r.sent == 0) {
            std::this_thread::sleep_for(3 * timing.partial_deadline);
            if (c.send(second)) hold_until_peer_closes(c.socket(), 60s);
            return;
        }
        if (!c.send(std::span(second).first(r.sent))) return;
        hold_until_peer_closes(c.socket(), 60s);
        client_left.store(true);
    });
    MarketUnderTest market(relay.endpoint(), timing);
    ASSERT_TRUE(market.books_reach(2));
    EXPECT_TRUE(eventually([&] { return relay.accepted() == r.connections; }));
    if (r.sent > 0) {
        EXPECT_TRUE(eventually([&] { return client_left.load(); }))
            << "the stalled connection was dropped";
    }
    market.expect_clean_end();
    EXPECT_EQ(market.tap.books(), one_to(2));
    EXPECT_EQ(relay.accepted(), r.connections);
}

INSTANTIATE_TEST_SUITE_P(RelayFaults, Stall,
                         ::testing::Values(StallRow{"stall_inside_the_length", 2, 2},
                                           StallRow{"stall_inside_the_header", 4 + 10, 2},
                                           StallRow{"stall_inside_the_payload", 4 + 24 + 200, 2},
                                           StallRow{"stall_one_byte_short", 4 + 24 + 495, 2},
                                           StallRow{"silence_between_frames", 0, 1}),
                         [](const auto& info) { return info.param.name; });

// Length prefixes out of range end the connection (and the next one delivers); short frames
// are dropped and the connection stays.
struct LengthRow {
    std::string name;
    std::vector<std::byte> bad;
    int connections;
};
void PrintTo(const LengthRow& r, std::ostream* os) {
    *os << r.name;
}

class BadLength : public ::testing::TestWithParam<LengthRow> {};

TEST_P(BadLength, ThenTheNextFrameGetsThrough) {
    const LengthRow& r = GetParam();
    LoopbackServer relay([&](Conn& c, int i) {
        const auto bytes =
            i == 0 ? join({book_frame(1), r.bad, book_frame(r.connections == 1 ? 2 : 77)})
                   : book_frame(2);
        if (c.send(bytes)) hold_until_peer_closes(c.socket(), 60s);
    });
    MarketUnderTest market(relay.endpoint(), quick_relay());
    ASSERT_TRUE(market.books_reach(2));
    EXPECT_EQ(relay.accepted(), r.connections);
    market.expect_clean_end();
    EXPECT_EQ(market.tap.books(), one_to(2));
}

INSTANTIATE_TEST_SUITE_P(
    RelayFaults, BadLength,
    ::testing::Values(LengthRow{"length_prefix_zero", length_prefix(0), 2},
                      LengthRow{"length_prefix_over_64k", length_prefix(65'537), 2},
                      LengthRow{"length_prefix_all_ones", length_prefix(0xFFFF'FFFF), 2},
                      LengthRow{"frame_of_one_byte", join({length_prefix(1), {std::byte{0xEF}}}),
                                1},
                      LengthRow{"frame_one_byte_short_of_a_header",
                                join({length_prefix(23), std::vector<std::byte>(23)}), 1},
                      LengthRow{"largest_frame_all_zeros",
                                join({length_prefix(65'536), std::vector<std::byte>(65'536)}), 1}),
    [](const auto& info) { return info.param.name; });

// Whether the dashboard marks the relay's books stale now, and the status dot's state.
bool marked_stale(const EventTap& tap) {
    return tap.with_data(
        [](const DashboardData& d) { return tui::market_stale_for(d, Clock::now()).has_value(); });
}

// A relay that stops sending while its connection stays up: the feed line marks the relay
// silent within 6 s of its last snapshot, the dashboard marks its books stale, the event log
// says so, and all of it clears once snapshots come again.
TEST(RelayFaults, SilenceWarnsOnTheFeedLineAndClearsWhenSnapshotsResume) {
    std::atomic<bool> resume{false};
    LoopbackServer relay([&](Conn& c, int) {
        for (std::uint64_t i = 1; i <= 10; ++i) {
            if (!c.send(book_frame(i))) return;
        }
        while (!resume.load())  // silent, the connection up
            std::this_thread::sleep_for(10ms);
        for (std::uint64_t i = 11; i <= 1000; ++i) {
            if (!c.send(book_frame(i))) return;
            std::this_thread::sleep_for(20ms);
        }
        hold_until_peer_closes(c.socket(), 60s);
    });
    MarketUnderTest market(relay.endpoint(), quick_relay());
    const auto relay_silent = [&] {
        const auto m = tui::feed_health_model(*market.state->feed_health(), Clock::now());
        return m.items[static_cast<std::size_t>(tui::Feed::Relay)].silent;
    };
    ASSERT_TRUE(market.books_reach(10));
    const auto last_book = Clock::now();  // no earlier than the last snapshot's arrival
    EXPECT_FALSE(relay_silent());
    ASSERT_TRUE(eventually(relay_silent, 10s)) << "no warning for a silent relay";
    const auto warned_after = Clock::now() - last_book;
    EXPECT_LE(warned_after, 6s);
    EXPECT_GE(warned_after, 4s) << "warned before the relay was silent for long";
    EXPECT_TRUE(eventually([&] { return marked_stale(market.tap); }, 2s)) << "books not marked";
    EXPECT_TRUE(eventually([&] {
        return market.tap.count_logs([](const std::string& t) {
            return t.starts_with("Market relay connected but sent no book for 5s");
        }) == 1;
    }));
    resume.store(true);
    EXPECT_TRUE(eventually([&] { return !relay_silent(); }, 3s)) << "the warning stayed";
    EXPECT_TRUE(market.books_reach(11));
    EXPECT_FALSE(marked_stale(market.tap));
    market.expect_clean_end();
}

// A relay that accepts the connection and never sends a book is no better: the books stay
// marked from 5 s after the connection, never shown as live.
TEST(RelayFaults, ConnectedButNeverSendingIsMarkedStale) {
    LoopbackServer relay([&](Conn& c, int) { hold_until_peer_closes(c.socket(), 60s); });
    MarketUnderTest market(relay.endpoint(), quick_relay());
    ASSERT_TRUE(eventually([&] { return market.tap.links_up() == 1; }));
    const auto up = Clock::now();
    EXPECT_FALSE(marked_stale(market.tap));
    ASSERT_TRUE(eventually([&] { return marked_stale(market.tap); }, 10s));
    EXPECT_GE(Clock::now() - up, 4s) << "marked before the relay was silent for long";
    EXPECT_TRUE(market.tap.with_data(
        [](const DashboardData& d) { return d.market_connected && d.books.empty(); }));
    market.expect_clean_end();
}

}  // namespace
}  // namespace zx::fault
