/*
 * Runs the Admin exchange against a scripted server and checks both what the client reports and
 * the bytes it sent. Tests list the steps the server plays, make the call, and may then look at
 * received(), which holds one string per connection. On the wire a message is a four-byte
 * little-endian length followed by a JSON body of at most 1 MiB. Failures show as a fixed message,
 * in some cases with a cause that carries the detail.
 */
#include "client-api/admin/exchange.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/client-api/admin/fixtures.hpp"
#include "tests/client-api/net/script_server.hpp"

namespace zx::api {
namespace {

using namespace std::chrono_literals;
using zx::testing::frame;
using zx::testing::ScriptServer;
using zx::testing::u32_le;

constexpr std::string_view kEmptyList = R"({"type":"Runtimes","payload":[]})";
const AdminTimeouts kQuick{1000ms, 300ms};

// A ListRuntimes request whose serialised body is exactly `size` bytes.
AdminRequest request_of_size(std::size_t size) {
    // The JSON around an empty password is 64 bytes, so a size of 100 gives 36 filler characters.
    // A 'p' needs no escaping and adds exactly one byte. A size under 64 would wrap around, as the
    // subtraction is unsigned.
    const std::size_t overhead =
        std::string_view(R"({"type":"ListRuntimes","payload":{"username":"u","password":""}})")
            .size();
    return ListRuntimesRequest{"u", std::string(size - overhead, 'p')};
}

// A port nobody listens on: bound, then closed.
std::string refused_endpoint() {
    auto l = net::listen_loopback(0);
    std::string ep = "127.0.0.1:" + std::to_string(net::local_port(*l));
    return ep;
}

// True for an empty buffer too, so callers check the size as well.
bool all_zero(const SecretBuffer& b) {
    return std::all_of(b.begin(), b.end(), [](char c) { return c == 0; });
}

TEST(AdminExchange, SendsOneFrameAndReadsOne) {
    ScriptServer server(
        {zx::testing::reply(std::string(kEmptyList)), zx::testing::reply(std::string(kEmptyList))});
    for (auto ep : {server.endpoint(), "tcp://" + server.endpoint()}) {
        auto r = admin_exchange(ep, ListRuntimesRequest{"ann", "pw"});
        ASSERT_TRUE(r) << r.error().to_string();
        EXPECT_TRUE(std::get<RuntimeList>(*r).runtimes.empty());
    }
    const std::string expected =
        frame(R"({"type":"ListRuntimes","payload":{"username":"ann","password":"pw"}})");
    EXPECT_EQ(server.received(), (std::vector<std::string>{expected, expected}));
}

TEST(AdminExchange, FailureTable) {
    struct Row {
        std::string name;
        std::vector<ScriptServer::Step> steps;
        AdminRequest request;
        std::string message;
        std::string cause;  // substring of the first cause, when there is one
    };
    const AdminRequest small = ListRuntimesRequest{"u", "p"};
    std::vector<Row> rows;
    rows.push_back({"response length 0",
                    {zx::testing::reply_raw(u32_le(0))},
                    small,
                    "invalid Admin response size",
                    ""});
    // One byte past 1 MiB is refused on the length alone: only two body bytes follow, so trying to
    // read the rest would give the incomplete message instead.
    rows.push_back({"response length over 1 MiB",
                    {zx::testing::reply_raw(u32_le(1048577) + "{}")},
                    small,
                    "invalid Admin response size",
                    ""});
    rows.push_back({"closed after reading the request",
                    {zx::testing::read_then_close()},
                    small,
                    "Admin response unavailable; application unconfirmed",
                    "failed to fill"});
    // The hold of 600 ms outlasts the 300 ms in kQuick but not its 1000 ms, so the time-out
    // reported here comes from the shorter one.
    rows.push_back({"silent after reading the request",
                    {zx::testing::read_then_hold(600ms)},
                    small,
                    "Admin response unavailable; application unconfirmed",
                    "timed out"});
    // The explicit length of 2 keeps the zero byte, which would otherwise end the literal; two of
    // the four length bytes arrive.
    rows.push_back({"half a length",
                    {zx::testing::reply_raw(std::string("\x05\x00", 2))},
                    small,
                    "Admin response unavailable; application unconfirmed",
                    ""});
    // Ten bytes are announced and two arrive. The length itself was read, so the message says
    // incomplete rather than unavailable.
    rows.push_back({"short body",
                    {zx::testing::reply_raw(u32_le(10) + "{}")},
                    small,
                    "incomplete Admin response; application unconfirmed",
                    "failed to fill"});
    rows.push_back({"not JSON",
                    {zx::testing::reply("{nope")},
                    small,
                    "invalid Admin response",
                    "parse error"});
    rows.push_back({"trailing characters",
                    {zx::testing::reply(std::string(kEmptyList) + " []")},
                    small,
                    "invalid Admin response",
                    "parse error"});
    rows.push_back({"request over 1 MiB",
                    {zx::testing::close_at_once()},
                    request_of_size(1048577),
                    "Admin request too large",
                    ""});

    for (auto& row : rows) {
        ScriptServer server(std::move(row.steps));
        auto r = admin_exchange(server.endpoint(), row.request, kQuick);
        ASSERT_FALSE(r) << row.name;
        EXPECT_EQ(r.error().message(), row.message) << row.name;
        if (!row.cause.empty()) {
            ASSERT_FALSE(r.error().causes().empty()) << row.name;
            EXPECT_NE(r.error().causes()[0].find(row.cause), std::string::npos)
                << row.name << ": " << r.error().to_string();
        }
        if (row.message == "Admin request too large") {
            // One empty string means that a connection was made but carried no bytes; an empty
            // vector would mean no connection.
            EXPECT_EQ(server.received(), std::vector<std::string>{""}) << "nothing may be sent";
        }
    }
}

// The 1 s bounds each receive, not the whole reply: a large one arriving over a slow link in
// pieces a quarter of it apart is read whole.
TEST(AdminExchange, SlowLinkDeadlineIsPerReceive) {
    std::string padded(kEmptyList);
    // Trailing spaces are legal JSON whitespace, so the body grows to 512 KiB without changing its
    // meaning. Eight pieces 250 ms apart take at least 1.75 s, well past the 1 s limit, so a
    // deadline over the whole reply would fail here.
    padded.resize(512 * 1024, ' ');
    ScriptServer server({zx::testing::reply_in_pieces(padded, 8, 250ms)});
    auto r = admin_exchange(server.endpoint(), ListRuntimesRequest{"u", "p"}, {1000ms, 1000ms});
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_TRUE(std::get<RuntimeList>(*r).runtimes.empty());
}

TEST(AdminExchange, EndpointFailures) {
    ScriptServer server({});
    const std::string upper = "TCP://" + server.endpoint();
    // An upper-case scheme, a missing port and a port that is not a number are each refused, with
    // the endpoint quoted as given.
    for (const std::string& ep : {upper, std::string("localhost"), std::string("127.0.0.1:http")}) {
        auto r = admin_exchange(ep, ListRuntimesRequest{"u", "p"}, kQuick);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "Invalid Admin authentication endpoint: " + ep);
    }
    auto refused = admin_exchange(refused_endpoint(), ListRuntimesRequest{"u", "p"}, kQuick);
    ASSERT_FALSE(refused);
    // 111 is the Linux number for a refused connection, so this text ties the test to that
    // platform. The system error is itself the message, with no cause below it.
    EXPECT_EQ(refused.error().message(), "Connection refused (os error 111)");
    EXPECT_TRUE(refused.error().causes().empty());
}

TEST(AdminExchange, LimitsAreInclusive) {
    std::string padded(kEmptyList);
    padded.resize(1048576, ' ');
    ScriptServer server({zx::testing::reply(padded)});
    auto r = admin_exchange(server.endpoint(), request_of_size(1048576));
    ASSERT_TRUE(r) << r.error().to_string();
    ASSERT_EQ(server.received().size(), 1u);
    // The limit covers the body alone; the four length bytes come on top.
    EXPECT_EQ(server.received()[0].size(), 4u + 1048576u);
    EXPECT_EQ(server.received()[0].substr(0, 4), u32_le(1048576));
}

TEST(AdminExchange, SerialisedRequestIsWipedOnEveryPath) {
    struct Row {
        std::string name;
        std::vector<ScriptServer::Step> steps;
        std::size_t body_size;
        bool bad_endpoint;
    };
    std::vector<Row> rows;
    rows.push_back({"success", {zx::testing::reply(std::string(kEmptyList))}, 100, false});
    rows.push_back({"no response", {zx::testing::read_then_close()}, 100, false});
    rows.push_back({"too large", {zx::testing::close_at_once()}, 1048577, false});
    rows.push_back({"bad endpoint", {}, 100, true});
    for (auto& row : rows) {
        ScriptServer server(std::move(row.steps));
        SecretBuffer body;
        serialize(request_of_size(row.body_size), body);
        ASSERT_EQ(body.size(), row.body_size);
        (void)admin_exchange_body(row.bad_endpoint ? "nowhere" : server.endpoint(), body, kQuick);
        // The wipe has to overwrite in place and keep the size: were the buffer emptied, the next
        // check would pass without looking at a single byte.
        EXPECT_EQ(body.size(), row.body_size) << row.name;
        EXPECT_TRUE(all_zero(body)) << row.name;
    }
}

}  // namespace
}  // namespace zx::api
