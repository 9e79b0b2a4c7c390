/*
 * Runs the observer client against a scripted loopback server. Each server script writes raw
 * messages after the login; the client reads them in the background, sorts records into one queue
 * per type, and keeps an end reason once the stream is over. The tests drain those queues with a
 * time limit and compare records, so what was dropped or skipped shows as a gap in the sequence.
 * The server holds the connection open after its script, so a stream ends early only where a
 * script closes it or sends something faulty.
 */
#include "client-api/observer/obs_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "client-api/feed/encode.hpp"
#include "client-api/observer/obs_protocol.hpp"
#include "tests/client-api/net/refusing_port.hpp"
#include "tests/client-api/observer/obs_server.hpp"

namespace zx::api {
namespace {

using namespace std::chrono_literals;
using testing::Clock;
using testing::message;
using testing::ObsServer;
using testing::resized;
using testing::send_bytes;

// A short silence limit keeps the waits around it small.
ObsClientOptions fast() {
    // The tests depend on this value: the 500 ms pause in the silence test must stay well above
    // it, and the stalled payload is given up only after it passes.
    return ObsClientOptions{.connect_timeout = 1000ms, .read_timeout = 150ms};
}

// Consecutive bytes make a shifted or reordered copy visible: 0x10 gives 0x10 up to 0x1F.
Bytes16 token_of(std::uint8_t first) {
    Bytes16 t{};
    for (std::size_t i = 0; i < t.size(); ++i)
        t[i] = static_cast<std::uint8_t>(first + i);
    return t;
}

// Only asset and quantity vary, and the tests use the quantity as a sequence number to tell which
// fills came through.
FillReport fill(std::uint64_t asset, std::uint64_t qty) {
    return FillReport{.user_id = 42,
                      .asset_id = asset,
                      .side = 1,
                      .liquidity = 1,
                      .quantity = qty,
                      .price = 1'234'500,
                      .ts_ns = 7};
}

// Collects up to n items under one deadline shared by them all, not one per item. It stops at the
// first receive without an item, be it a timeout or a disconnect, so a short result is possible
// and callers compare the size or the contents.
template <class T>
std::vector<T> take(chan::Receiver<T>& q, std::size_t n, std::chrono::milliseconds limit = 3s) {
    std::vector<T> out;
    const auto until = Clock::now() + limit;
    while (out.size() < n) {
        auto [item, err] = q.recv_until(until);
        if (!item) break;
        out.push_back(*item);
    }
    return out;
}

// Polls, because the reason appears some time after the fault was sent. False means that the
// wait's default limit of 3 s passed first.
bool ended(const ObsClient& c) {
    return ObsServer::wait([&] { return c.end_reason().has_value(); });
}

// Joins messages into one byte run, so that a single send carries them back to back and the client
// has to find the boundaries itself.
class Stream {
  public:
    Stream& add(std::vector<std::byte> m) {
        bytes.insert(bytes.end(), m.begin(), m.end());
        return *this;
    }
    std::vector<std::byte> bytes;
};

TEST(ObsClient, SendsTheLoginOnceConnected) {
    ObsServer server;
    // The two clock readings around the login bracket its timestamp, which allows an exact range
    // check without a fixed clock.
    const auto before = std::chrono::system_clock::now();
    auto client = ObsClient::connect("tcp://" + server.endpoint(), token_of(0x10), 77, fast());
    ASSERT_TRUE(client) << client.error().to_string();

    const auto login = decode_observer_login(server.login());
    ASSERT_TRUE(login);
    EXPECT_EQ(login->token, token_of(0x10));
    EXPECT_EQ(login->user_id, 77u);
    EXPECT_GE(login->ts_ns, login_timestamp(before));
    EXPECT_LE(login->ts_ns, login_timestamp(std::chrono::system_clock::now()));
}

// Everything the service may send, in one stream: only whole records of the three kinds
// reach the queues, and every discarded message is consumed exactly, so the records after
// it still line up.
TEST(ObsClient, QueuesRecordsAndDiscardsTheRest) {
    const PortfolioUpdate holding{.user_id = 42,
                                  .asset_id = 3,
                                  .cash = -5,
                                  .frozen_cash = 2,
                                  .inventory = 10,
                                  .frozen_inventory = 1};
    const OrderAck ack{.order_id = 12, .asset_id = 3, .status = 4, .reason = 7};
    Stream s;
    s.add(message(kind_of<TradePrint>, encode(TradePrint{.price = 1, .asset_id = 3})))
        .add(message(kind_of<FillReport>, resized(encode(fill(3, 1)), 100)))
        .add(message(kind_of<FillReport>, resized(encode(fill(3, 2)), 90)))
        // A bad magic skips 24 bytes at a time: this header, then its 96-byte payload as
        // four more headers, none of which starts with the magic.
        .add(message(kind_of<FillReport>, encode(fill(3, 3)), std::nullopt, 0xABCD))
        .add(message(kind_of<FillReport>, encode(fill(3, 4))))
        .add(message(kind_of<PortfolioUpdate>, encode(holding)))
        .add(message(999, {}))  // no payload at all
        .add(message(kind_of<OrderAck>, encode(ack)))
        .add(message(kind_of<FillReport>, encode(fill(3, 5))));
    ObsServer server([bytes = s.bytes](net::Socket& sock) { send_bytes(sock, bytes); });
    auto client = ObsClient::connect(server.endpoint(), token_of(1), 42, fast());
    ASSERT_TRUE(client);

    // Of the five fills, quantities 1, 4 and 5 arrive. The first has 4 bytes more than the 96
    // needed, the second is cut to 90 and dropped, and the third is lost behind its bad magic.
    const auto fills = take(client->queue<FillReport>(), 3);
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(fills[0], fill(3, 1));
    EXPECT_EQ(fills[1], fill(3, 4));
    EXPECT_EQ(fills[2], fill(3, 5));
    EXPECT_EQ(take(client->queue<PortfolioUpdate>(), 1), std::vector{holding});
    EXPECT_EQ(take(client->queue<OrderAck>(), 1), std::vector{ack});
    EXPECT_FALSE(client->end_reason());
}

TEST(ObsClient, SilenceBetweenMessagesKeepsTheReader) {
    ObsServer server([](net::Socket& sock) {
        // A timeout between messages is no fault; only silence inside a started message is, as the
        // stalled payload in the next test shows.
        std::this_thread::sleep_for(500ms);  // more than three read timeouts
        send_bytes(sock, message(kind_of<FillReport>, encode(fill(3, 1))));
    });
    auto client = ObsClient::connect(server.endpoint(), token_of(1), 42, fast());
    ASSERT_TRUE(client);
    EXPECT_EQ(take(client->queue<FillReport>(), 1), std::vector{fill(3, 1)});
    EXPECT_FALSE(client->end_reason());
}

// Each of these ends the reader: the queues then disconnect once drained, and the reason
// is there to report.
TEST(ObsClient, StreamFaultsEndTheReader) {
    const auto whole = message(kind_of<FillReport>, encode(fill(3, 1)));
    const struct {
        const char* name;
        ObsServer::Script script;
        const char* reason;
    } rows[] = {
        {"payload stalls",
         [whole](net::Socket& s) {
             send_bytes(s, whole);
             // Sends the 24-byte header and 40 of the 96 payload bytes, then nothing more while
             // the connection stays open.
             send_bytes(s, std::span(whole).first(24 + 40));
         },
         "payload stalled after 40 of 96 bytes"},
        {"oversized length",
         [whole](net::Socket& s) {
             send_bytes(s, whole);
             // No payload follows the header, so the announced length alone must end the reader.
             send_bytes(s, message(kind_of<FillReport>, {}, (1u << 20) + 1));
         },
         "announced payload of 1048577 bytes exceeds the 1048576 byte limit"},
        {"end of stream",
         [whole](net::Socket& s) {
             send_bytes(s, whole);
             s.close();
         },
         "end of stream"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ObsServer server(r.script);
        auto client = ObsClient::connect(server.endpoint(), token_of(1), 42, fast());
        ASSERT_TRUE(client);
        // Waiting for the end first means that the queue is already disconnected when it is
        // drained, so asking for two items below returns at once with one.
        ASSERT_TRUE(ended(*client));
        EXPECT_EQ(client->end_reason(), r.reason);
        // What came before the fault is still delivered, then the queue reports the end.
        EXPECT_EQ(take(client->queue<FillReport>(), 2), std::vector{fill(3, 1)});
        // Disconnected, as opposed to merely empty, tells a consumer that nothing more will come.
        EXPECT_EQ(client->queue<FillReport>().try_recv().second, chan::RecvError::Disconnected);
    }
}

TEST(ObsClient, PayloadOfExactlyTheLimitIsRead) {
    std::vector<std::byte> big(1u << 20, std::byte{0x5A});
    // Capturing by reference works because the vector is declared before the server: the server's
    // destructor joins its thread before the vector goes away. The fill sent behind the large
    // message arrives only if all 1048576 payload bytes were consumed.
    ObsServer server([&big](net::Socket& s) {
        send_bytes(s, message(kind_of<TradePrint>, big));
        send_bytes(s, message(kind_of<FillReport>, encode(fill(3, 9))));
    });
    auto client = ObsClient::connect(server.endpoint(), token_of(1), 42, fast());
    ASSERT_TRUE(client);
    EXPECT_EQ(take(client->queue<FillReport>(), 1), std::vector{fill(3, 9)});
    EXPECT_FALSE(client->end_reason());
}

TEST(ObsClient, FullQueueDropsRecordsButKeepsReading) {
    Stream s;
    for (std::uint64_t q = 1; q <= 4; ++q)
        s.add(message(kind_of<FillReport>, encode(fill(3, q))));
    s.add(message(kind_of<OrderAck>, encode(OrderAck{.order_id = 1})));
    ObsServer server([bytes = s.bytes](net::Socket& sock) { send_bytes(sock, bytes); });
    auto options = fast();
    // Room for two of the four fills: 1 and 2 are kept, while 3 and 4 are dropped as they arrive.
    // The order ack has its own queue and is not affected.
    options.queue_capacity = 2;
    auto client = ObsClient::connect(server.endpoint(), token_of(1), 42, options);
    ASSERT_TRUE(client);

    // This must come before the fills are taken. Draining them earlier could free room for fill 3
    // while the reader is still on its way.
    ASSERT_EQ(take(client->queue<OrderAck>(), 1).size(), 1u);  // read past the dropped fills
    // Asks for four to prove that only two exist. The queue is still connected, so the call waits
    // out its limit, which is why that is short.
    EXPECT_EQ(take(client->queue<FillReport>(), 4, 200ms), (std::vector{fill(3, 1), fill(3, 2)}));
}

TEST(ObsClient, DroppingTheClientClosesTheStream) {
    ObsServer server;
    {
        auto client = ObsClient::connect(server.endpoint(), token_of(1), 42, fast());
        ASSERT_TRUE(client);
        // Returns once the server has finished reading the login, so the client is dropped on an
        // established connection.
        server.login();
    }
    EXPECT_TRUE(ObsServer::wait([&] { return server.peer_closed(); }));
}

TEST(ObsClient, ConnectErrorsNameTheirStep) {
    // Has to live until the last connect, as it keeps the port bound and refusing.
    const net::RefusingPort closed;
    ASSERT_NE(closed.port(), 0);
    const std::string refused = closed.endpoint();

    auto bad = ObsClient::connect("no port here", token_of(1), 42, fast());
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "Invalid ObsBus endpoint: no port here");

    auto down = ObsClient::connect(refused, token_of(1), 42, fast());
    ASSERT_FALSE(down);
    EXPECT_EQ(down.error().message(), "ObsClient: failed to connect to " + refused);
    // The message names the step and the endpoint; the underlying reason is kept apart, in the
    // causes.
    EXPECT_FALSE(down.error().causes().empty());
}

}  // namespace
}  // namespace zx::api
