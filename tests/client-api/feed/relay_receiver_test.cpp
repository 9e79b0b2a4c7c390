#include "client-api/feed/relay_receiver.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "client-api/feed/encode.hpp"
#include "tests/client-api/feed/relay_server.hpp"
#include "tests/client-api/net/refusing_port.hpp"

namespace zx::api {
namespace {

using namespace std::chrono_literals;
using testing::add_snapshot;
using testing::Clock;
using testing::close_after;
using testing::RelayServer;
using testing::Script;

// Short pauses keep the suite fast; each test that measures one uses its own.
RelayTiming fast_timing() {
    return RelayTiming{.connect_timeout = 250ms,
                       .retry_pause = 300ms,
                       .receive_timeout = 20ms,
                       .partial_deadline = 300ms};
}

// A receiver running on its own thread for the length of a test.
class Receiver {
  public:
    Receiver(const net::Address& relay, RelayTiming timing = fast_timing(),
             std::size_t capacity = kRelayQueueCapacity,
             std::shared_ptr<const FrameHold> hold = nullptr) {
        store->frame_hold = std::move(hold);
        auto [tx, rx] = make_relay_queues(capacity);
        queues = std::move(rx);
        auto t = start_relay_receiver(relay, store, running, std::move(tx), timing);
        thread = std::move(*t);
    }
    ~Receiver() { stop(); }
    void stop() {
        running->store(false);
        if (thread.joinable()) thread.join();
    }
    bool connected() const { return store->connected.load(); }

    std::shared_ptr<MarketStore> store = std::make_shared<MarketStore>();
    std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(true);
    RelayQueueEnds queues;
    std::thread thread;
};

// Up to n records, decoded as they come.
template <class T>
std::vector<T> take_records(RecordReceiver<T>& q, std::size_t n,
                            std::chrono::milliseconds limit = 3s) {
    std::vector<T> out;
    const auto until = Clock::now() + limit;
    while (out.size() < n) {
        auto [item, err] = q.recv_until(until);
        if (!item) break;
        out.push_back(item->decode());
    }
    return out;
}

bool wait_for(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (!cond()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Every kind the relay may carry, valid and malformed, in one stream. Only the valid relay
// records reach the queues, in order, and the connection survives the malformed ones.
std::vector<std::byte> mixed_stream() {
    std::vector<std::byte> out;
    add_snapshot(out, 1);
    append_frame(out, kind_of<FillReport>,
                 encode(FillReport{.user_id = 5, .asset_id = 1, .quantity = 3, .price = 10}));
    append_frame(out, TradePrint{.price = 7, .asset_id = 1}, 3);
    append_frame(out, kind_of<PortfolioUpdate>,
                 encode(PortfolioUpdate{.user_id = 5, .asset_id = 1, .cash = -3}));
    append_frame(out, kind::kUnused204, std::vector<std::byte>(56));
    append_frame(out, OrderAck{.order_id = 9, .status = 4});
    append_frame(out, kind_of<TradePrint>, {});  // a bare header: payload 0 < 56
    add_snapshot(out, 2, 4);                     // unsupported version
    {
        std::vector<std::byte> bad;  // wrong magic
        add_snapshot(bad, 3);
        bad[4] = std::byte{0};
        out.insert(out.end(), bad.begin(), bad.end());
    }
    {
        std::vector<std::byte> payload(500, std::byte{0x5A});  // longer than the record
        auto rec = encode(testing::snapshot(4));
        std::copy(rec.begin(), rec.end(), payload.begin());
        append_frame(out, kind_of<BookSnapshot>, payload);
    }
    const std::byte one{1};
    std::vector<std::byte> tiny = {std::byte{1}, std::byte{0}, std::byte{0}, std::byte{0}, one};
    out.insert(out.end(), tiny.begin(), tiny.end());  // a 1-byte frame
    add_snapshot(out, 5, 3);
    return out;
}

TEST(RelayReceiver, DispatchesValidRecordsAndDropsTheRest) {
    const auto stream = mixed_stream();
    // The same bytes in one write, in 7-byte pieces and byte by byte: framing must not
    // depend on how the stream is cut.
    for (std::size_t piece : {stream.size(), std::size_t{7}, std::size_t{1}}) {
        Script script = [&stream, piece](net::Socket& s) {
            for (std::size_t at = 0; at < stream.size(); at += piece) {
                testing::send_all(
                    s, std::span(stream).subspan(at, std::min(piece, stream.size() - at)));
            }
        };
        RelayServer server({script});
        Receiver rx(server.address());

        auto books = take_records(rx.queues.of<BookSnapshot>(), 3);
        ASSERT_EQ(books.size(), 3u) << "piece " << piece;
        EXPECT_EQ(books[0], testing::snapshot(1));
        EXPECT_EQ(books[1], testing::snapshot(4));
        EXPECT_EQ(books[2], testing::snapshot(5));

        auto fills = take_records(rx.queues.of<FillReport>(), 1);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].quantity, 3u);
        auto trades = take_records(rx.queues.of<TradePrint>(), 1);
        ASSERT_EQ(trades.size(), 1u);
        EXPECT_EQ(trades[0].price, 7u);
        auto portfolios = take_records(rx.queues.of<PortfolioUpdate>(), 1);
        ASSERT_EQ(portfolios.size(), 1u);
        EXPECT_EQ(portfolios[0].cash, -3);

        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(rx.queues.of<BookSnapshot>().size() + rx.queues.of<TradePrint>().size(), 0u);
        EXPECT_TRUE(rx.connected());
        EXPECT_EQ(server.accepted().size(), 1u);
    }
}

// A length prefix out of range drops the connection and reconnects without the pause;
// 65536 is the largest frame accepted.
TEST(RelayReceiver, OutOfRangeLengthReconnectsAtOnce) {
    for (std::uint32_t bad : {0u, 65537u}) {
        std::vector<std::byte> first;
        {
            std::vector<std::byte> payload(65536 - 24);
            auto rec = encode(testing::snapshot(77));
            std::copy(rec.begin(), rec.end(), payload.begin());
            append_frame(first, kind_of<BookSnapshot>, payload);
        }
        ASSERT_EQ(first.size(), 4u + 65536);
        std::byte prefix[4];
        net::put_u32_le(prefix, bad);
        first.insert(first.end(), prefix, prefix + 4);
        add_snapshot(first, 78);  // never read: it follows the bad prefix

        std::vector<std::byte> second;
        add_snapshot(second, 79);

        auto timing = fast_timing();
        timing.retry_pause = 2s;
        RelayServer server({close_after(first), close_after(second)});
        Receiver rx(server.address(), timing);

        auto books = take_records(rx.queues.of<BookSnapshot>(), 2);
        ASSERT_EQ(books.size(), 2u) << bad;
        EXPECT_EQ(books[0].asset_id, 77u);
        EXPECT_EQ(books[1].asset_id, 79u);
        const auto at = server.accepted();
        ASSERT_GE(at.size(), 2u);
        EXPECT_LT(at[1] - at[0], 1s) << bad;
    }
}

// The stream ends (EOF) or stalls inside a read: the receiver reports down, pauses, and
// reconnects. Silence between messages is not a stall.
TEST(RelayReceiver, StreamErrorsPauseThenReconnect) {
    struct Case {
        const char* name;
        std::size_t cut;  // bytes of the second frame sent before stalling; 0 = close instead
    };
    const auto timing = fast_timing();
    for (auto c : {Case{"eof", 0}, Case{"half length", 2}, Case{"half message", 4 + 200}}) {
        std::vector<std::byte> frame;
        add_snapshot(frame, 2);
        Clock::time_point stalled_at{};
        Script first = [&](net::Socket& s) {
            std::vector<std::byte> one;
            add_snapshot(one, 1);
            testing::send_all(s, one);
            std::this_thread::sleep_for(timing.partial_deadline * 2);  // idle between messages
            if (c.cut == 0) {
                testing::send_all(s, frame);
                stalled_at = Clock::now();
                s.close();
                return;
            }
            testing::send_all(s, std::span(frame).first(c.cut));
            stalled_at = Clock::now();
        };
        RelayServer server({first});
        Receiver rx(server.address(), timing);

        const std::size_t whole = c.cut == 0 ? 2 : 1;
        ASSERT_EQ(take_records(rx.queues.of<BookSnapshot>(), whole).size(), whole) << c.name;
        ASSERT_TRUE(server.wait_accepted(2, 3s)) << c.name;
        const auto at = server.accepted();
        const auto gap = at[1] - stalled_at;
        const auto expected = (c.cut == 0 ? 0ms : timing.partial_deadline) + timing.retry_pause;
        EXPECT_GE(gap, expected) << c.name;
        EXPECT_LT(gap, expected + 1s) << c.name;
        EXPECT_TRUE(wait_for([&] { return rx.connected(); }, 1s)) << c.name;
    }
}

TEST(RelayReceiver, FullQueueDropsNewRecordsWhileReadingOn) {
    std::vector<std::byte> stream;
    for (std::uint64_t i = 0; i < kRelayQueueCapacity + 1; ++i)
        add_snapshot(stream, i);
    append_frame(stream, TradePrint{.price = 1});
    RelayServer server({[&](net::Socket& s) { testing::send_all(s, stream); }});
    Receiver rx(server.address());

    ASSERT_EQ(take_records(rx.queues.of<TradePrint>(), 1).size(), 1u);  // read past the overflow
    EXPECT_EQ(rx.queues.of<BookSnapshot>().size(), kRelayQueueCapacity);
    auto books = take_records(rx.queues.of<BookSnapshot>(), kRelayQueueCapacity + 1, 200ms);
    ASSERT_EQ(books.size(), kRelayQueueCapacity);
    EXPECT_EQ(books.front().asset_id, 0u);
    EXPECT_EQ(books.back().asset_id, kRelayQueueCapacity - 1);
    EXPECT_TRUE(rx.connected());
}

// Records that come once a frame is decided cannot be shown before the next one: the market
// thread is woken for them once, at the lead before it, and with every one of them queued.
TEST(RelayReceiver, RecordsAfterAFrameWakeTheMarketThreadAtTheNextFramesLead) {
    auto hold = std::make_shared<FrameHold>();
    hold->hold_until(Clock::now());  // the last frame's hold has run out: read as bytes come
    std::atomic<bool> go{false};
    RelayServer server({[&go](net::Socket& s) {
        ASSERT_TRUE(wait_for([&go] { return go.load(); }, 5s));
        std::vector<std::byte> out;
        add_snapshot(out, 1);
        add_snapshot(out, 2);
        testing::send_all(s, out);
    }});
    RelayTiming timing = fast_timing();
    timing.receive_timeout = 1s;  // longer than the hold, so only the frame ends the wait
    Receiver rx(server.address(), timing, kRelayQueueCapacity, hold);
    // The connection's own wake-up, the only one before the records.
    const auto seen = rx.store->changed.wait_until(0, Clock::now() + 2s);
    ASSERT_EQ(seen, 1u);
    ASSERT_TRUE(rx.connected());

    const auto frame = Clock::now() + 300ms;
    hold->hold_until(frame);  // a frame was decided: the next one is 300 ms away
    go = true;
    const auto woken = rx.store->changed.wait_until(seen, frame + 5s);
    const auto at = Clock::now();
    ASSERT_NE(woken, seen) << "the records were never announced";
    EXPECT_GE(at, frame - 2ms) << "woken "
                               << std::chrono::duration<double, std::milli>(frame - at).count()
                               << " ms before the frame";
    EXPECT_EQ(rx.queues.of<BookSnapshot>().size(), 2u);
}

TEST(RelayReceiver, ClearingTheFlagEndsItPromptlyInEveryState) {
    // Streaming (idle peer), and retrying an address where nothing listens (the stop lands
    // in the 2 s pause).
    const net::RefusingPort closed;
    ASSERT_NE(closed.port(), 0);
    const auto dead = *net::resolve(closed.endpoint());

    RelayServer server({});
    struct Case {
        const char* name;
        net::Address addr;
        bool connects;
    };
    for (const auto& c :
         {Case{"streaming", server.address(), true}, Case{"retrying", dead, false}}) {
        Receiver rx(c.addr, RelayTiming{});
        EXPECT_EQ(wait_for([&] { return rx.connected(); }, 1s), c.connects) << c.name;
        std::this_thread::sleep_for(300ms);
        const auto t0 = Clock::now();
        rx.stop();
        EXPECT_LT(Clock::now() - t0, 400ms) << c.name;
        EXPECT_FALSE(rx.connected()) << c.name;
        // Its queue ends are released: the consumer sees them disconnected.
        EXPECT_EQ(rx.queues.of<BookSnapshot>().try_recv().second, chan::RecvError::Disconnected);
        EXPECT_EQ(rx.queues.of<PortfolioUpdate>().try_recv().second, chan::RecvError::Disconnected);
    }
}

}  // namespace
}  // namespace zx::api
