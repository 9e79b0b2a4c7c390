/*
 * Runs the arena client against a scripted server and checks the bytes it sends and the errors it
 * reports. A scripted test lists the server's steps in advance, builds a client from the server's
 * endpoint and passes a request through request() or a typed helper. The result is either a
 * response variant or an error with a message and causes. Timing tests rely on the ratio between
 * the client timeout and the pauses in the script, so change the two together.
 */
#include "client-api/arena/client.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "tests/client-api/arena/fixtures.hpp"
#include "tests/client-api/net/script_server.hpp"

namespace zx::api {
namespace {

using namespace std::chrono_literals;
using zx::testing::arena_reply;
using zx::testing::reply;
using zx::testing::reply_raw;
using zx::testing::ScriptServer;
using zx::testing::u32_le;

const Bytes16 kToken = {0xa0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xff};
const std::string kDestroyed = R"({"status":"Destroyed","data":{"arena_id":3}})";

// 300 ms is half of the 600 ms for which the silent and non-reading servers hold the connection,
// so the client's deadline comes first.
ArenaClient client_for(const std::string& endpoint) {
    return ArenaClient{endpoint, kToken, 300ms};
}

std::string token_bytes() {
    return std::string(kToken.begin(), kToken.end());
}

TEST(ArenaClient, FramesCarryLengthTokenAndText) {
    ScriptServer server(
        {reply(arena_reply("Quota", R"({"max_arenas":4,"max_traders":8,"current_arenas":1})")),
         reply(kDestroyed)});
    auto quota = request(client_for(server.endpoint()), arena::GetMyQuota{});
    ASSERT_TRUE(quota) << quota.error().to_string();
    EXPECT_EQ(std::get<arena::Quota>(*quota).max_arenas, 4);
    ASSERT_TRUE(request(client_for("tcp://" + server.endpoint()), arena::GetInfo{7}));

    const auto& sent = server.received();
    ASSERT_EQ(sent.size(), 2u);
    // The length counts token and text but not its own four bytes: 16 + 12 = 28 here, and 16 + 26
    // = 42 for the GetInfo object below.
    EXPECT_EQ(sent[0], u32_le(28) + token_bytes() + R"("GetMyQuota")");
    EXPECT_EQ(sent[1], u32_le(42) + token_bytes() + R"({"GetInfo":{"arena_id":7}})");
}

// The message names the stage that failed and the first cause says why. An early close and a
// silent server both fail at the length, so the cause is what tells them apart.
TEST(ArenaClient, FailureTable) {
    struct Row {
        std::string name;
        std::vector<ScriptServer::Step> steps;
        std::string message;
        std::string cause;
    };
    std::vector<Row> rows;
    rows.push_back({"closed after the request",
                    {zx::testing::read_then_close()},
                    "Arena recv (len) failed",
                    "failed to fill whole buffer"});
    rows.push_back(
        {"silent", {zx::testing::read_then_hold(600ms)}, "Arena recv (len) failed", "timed out"});
    // Only the length arrives; the limit is applied before any body byte is awaited.
    rows.push_back(
        {"length over 1 MiB", {reply_raw(u32_le(1048577))}, "Arena response too large", ""});
    rows.push_back({"short body",
                    {reply_raw(u32_le(50) + "{}")},
                    "Arena recv (body) failed",
                    "failed to fill whole buffer"});
    // A zero length is accepted as a frame; the failure comes later, when the empty text is
    // parsed.
    rows.push_back({"empty body", {reply("")}, "Failed to deserialize response", "parse error"});
    rows.push_back({"unknown status",
                    {reply(R"({"status":"Nope","data":1})")},
                    "Failed to deserialize response",
                    "unknown variant"});
    // This reply decodes correctly, yet request() turns it into an error, because the caller
    // cannot tell whether the command took effect.
    rows.push_back({"unknown outcome",
                    {reply(arena_reply("Unknown", R"("timeout")"))},
                    "Arena application unknown; do not resend automatically: timeout",
                    ""});

    for (auto& row : rows) {
        ScriptServer server(std::move(row.steps));
        auto r = request(client_for(server.endpoint()), arena::Destroy{3});
        ASSERT_FALSE(r) << row.name;
        EXPECT_EQ(r.error().message(), row.message) << row.name;
        // An empty cause means the row does not check causes, not that there must be none.
        if (!row.cause.empty()) {
            ASSERT_FALSE(r.error().causes().empty()) << row.name;
            EXPECT_NE(r.error().causes()[0].find(row.cause), std::string::npos)
                << row.name << ": " << r.error().to_string();
        }
    }
}

TEST(ArenaClient, SendStopsAtTheDeadline) {
    // More than the kernel buffers of both ends can hold, to a server that never reads.
    ArenaConfig big;
    big.info = json::Value::string(std::string(8u << 20, 'x'));
    // The sleep outlasts the timeout, so the connection is still open when the send gives up;
    // closing sooner could give a different error.
    ScriptServer server({[](zx::testing::Conn&) { std::this_thread::sleep_for(600ms); }});
    auto r = request(client_for(server.endpoint()), arena::Create{std::move(big)});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Arena send (payload) failed");
    EXPECT_NE(r.error().to_string().find("timed out"), std::string::npos) << r.error().to_string();
}

// The timeout bounds each send and each receive, not the whole message: over a slow link, a large
// request to a slow reader and a reply in spaced pieces both go through.
TEST(ArenaClient, SlowLinkDeadlineIsPerSendAndReceive) {
    const ArenaClient client_1s{"", kToken, 1000ms};
    {
        // More than the kernel buffers hold, read slowly for longer than the timeout.
        ArenaConfig big;
        big.info = json::Value::string(std::string(16u << 20, 'x'));
        // At 512 KiB per 150 ms, 6 MiB takes 12 rounds or 1.8 s, past the 1 s timeout, while each
        // pause stays well below it.
        ScriptServer server(
            {zx::testing::read_slowly_then_reply(kDestroyed, 6u << 20, 512 * 1024, 150ms)});
        ArenaClient c = client_1s;
        c.endpoint = server.endpoint();
        auto r = request(c, arena::Create{std::move(big)});
        ASSERT_TRUE(r) << r.error().to_string();
    }
    {
        std::string body = kDestroyed;
        body.resize(512 * 1024, ' ');
        // Eight pieces have seven gaps of 250 ms, 1.75 s in total, so a single deadline for the
        // whole reply would expire. The padding is trailing JSON whitespace and does not change
        // the meaning.
        ScriptServer server({zx::testing::reply_in_pieces(body, 8, 250ms)});
        ArenaClient c = client_1s;
        c.endpoint = server.endpoint();
        auto r = request(c, arena::Destroy{3});
        ASSERT_TRUE(r) << r.error().to_string();
    }
}

TEST(ArenaClient, EndpointFailures) {
    auto bad = request(client_for("nowhere"), arena::ListMine{});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "Invalid arena endpoint: nowhere");

    std::string refused;
    {
        // Port 0 lets the kernel pick a free port. The listener is gone after this block, which
        // leaves a port where nothing listens, so connecting is refused instead of timing out.
        auto l = net::listen_loopback(0);
        refused = "127.0.0.1:" + std::to_string(net::local_port(*l));
    }
    auto r = request(client_for(refused), arena::ListMine{});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Failed to connect to Arena Service at " + refused);
    // 111 is ECONNREFUSED on Linux, so this text ties the test to that platform.
    EXPECT_EQ(r.error().causes(), std::vector<std::string>{"Connection refused (os error 111)"});
}

TEST(ArenaClient, ResponseOfExactlyOneMebibyte) {
    std::string body = kDestroyed;
    // This is the largest accepted length; the failure table has 1048577 refused, so a new limit
    // has to move both.
    body.resize(1048576, ' ');
    ScriptServer server({reply(body)});
    auto r = request(client_for(server.endpoint()), arena::Destroy{3});
    ASSERT_TRUE(r) << r.error().to_string();
}

TEST(ArenaClient, TypedHelpers) {
    const std::string info = arena_reply("Info", zx::testing::created_report());
    const std::string membership =
        arena_reply("MyCredentials",
                    R"({"runtime":{"runtime_id":5,"boot_epoch":)" + zx::testing::kEpoch +
                        R"(},"ingress":"h:1","arena_id":3,"asset_id":100003,"credentials":[)" +
                        zx::testing::credential(R"("Generator")", 42) +
                        R"(],"market_data_multicast_addr":"239.2.0.3:6003","ingress_port":1})");
    // Replies are used up in order, one per call below: three each for list_mine, get_info and
    // destroy. Each helper meets its own answer, an Error and a response of another kind. A new
    // call needs its reply at the same position.
    ScriptServer server({
        reply(arena_reply("ArenaList", fmt::format("[{}]", zx::testing::status_report(1)))),
        reply(arena_reply("Error", R"("quota exhausted")")),
        reply(kDestroyed),
        reply(info),
        reply(arena_reply("Error", R"("gone")")),
        reply(membership),
        reply(kDestroyed),
        reply(arena_reply("Error", R"("not owner")")),
        reply(arena_reply("Left", R"({"arena_id":3})")),
    });
    auto c = client_for(server.endpoint());

    auto list = list_mine(c);
    ASSERT_TRUE(list) << list.error().to_string();
    EXPECT_EQ(list->at(0).arena_id, 1u);
    EXPECT_EQ(list_mine(c).error().to_string(), "Arena list failed: quota exhausted");
    EXPECT_EQ(list_mine(c).error().to_string(), R"(Unexpected response: Destroyed {"arena_id":3})");

    auto got = get_info(c, 3);
    ASSERT_TRUE(got) << got.error().to_string();
    EXPECT_EQ(got->invite_code, "XYZ");
    EXPECT_EQ(get_info(c, 3).error().to_string(), "Get info failed: gone");
    // This reply carries a credential, and the error text describes the response, so the token has
    // to be masked on this path too.
    auto odd = get_info(c, 3);
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error().message().rfind("Unexpected response: MyCredentials {", 0), 0u);
    EXPECT_EQ(odd.error().message().find(zx::testing::kCredentialToken), std::string::npos)
        << "a credential token leaked into an error: " << odd.error().message();

    EXPECT_TRUE(destroy(c, 3));
    EXPECT_EQ(destroy(c, 3).error().to_string(), "Arena destroy failed: not owner");
    EXPECT_EQ(destroy(c, 3).error().to_string(), R"(Unexpected response: Left {"arena_id":3})");
}

}  // namespace
}  // namespace zx::api
