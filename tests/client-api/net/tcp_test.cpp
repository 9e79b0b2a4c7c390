/*
 * Checks the socket helpers on real loopback connections, and the endpoint text functions on
 * tables of inputs. The connection tests get both ends from connected_pair, act on the server end,
 * and check what the client end reports through its result and error text.
 */
#include "client-api/net/tcp.hpp"

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace zx::net {
namespace {

using namespace std::chrono_literals;

struct TcpPair {
    Socket client;
    Socket server;
};

// One thread is enough, since the kernel completes the handshake for a listening socket before
// accept is called. The listener closes on return, which leaves the accepted connection open.
TcpPair connected_pair() {
    auto listener = listen_loopback(0);
    auto addr = resolve("127.0.0.1:" + std::to_string(local_port(*listener)));
    auto client = connect(*addr, 1000ms);
    auto server = accept(*listener);
    return {std::move(*client), std::move(*server)};
}

TEST(Tcp, PrefixIsExactAndLowerCase) {
    const std::pair<std::string_view, std::string_view> rows[] = {
        {"tcp://h:1", "h:1"}, {"TCP://h:1", "TCP://h:1"}, {"tcp://", ""}, {"tcp:/h", "tcp:/h"},
        {"h:1", "h:1"},
    };
    for (auto [in, out] : rows)
        EXPECT_EQ(strip_tcp_prefix(in), out) << in;
}

TEST(Tcp, ResolvesLiteralsAndRefusesMalformedText) {
    EXPECT_TRUE(resolve("127.0.0.1:80"));
    EXPECT_TRUE(resolve("[::1]:80"));
    EXPECT_TRUE(resolve("127.0.0.1:+80"));
    for (auto bad : {"127.0.0.1", "127.0.0.1:", "127.0.0.1:65536", ":80", "127.0.0.1:-1"}) {
        EXPECT_FALSE(resolve(bad)) << bad;
    }
}

TEST(Tcp, WriteToAResetPeerFailsWithoutSignal) {
    auto p = connected_pair();
    // Lingering for zero seconds makes close send a reset instead of an orderly end of stream.
    linger hard{1, 0};
    ::setsockopt(p.server.fd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    p.server.close();
    // Gives the reset time to reach the client, so the write meets a dead connection. A SIGPIPE
    // would by default end the whole test process.
    std::this_thread::sleep_for(50ms);
    std::array<std::byte, 16> data{};
    auto r = write_all(p.client, data, deadline_in(1000ms));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message().find("os error"), std::string::npos) << r.error().message();
}

TEST(Tcp, ReadsStopAtEndOfStreamAndAtTheDeadline) {
    std::array<std::byte, 8> buf{};
    {
        auto p = connected_pair();
        auto r = read_exact(p.client, buf, deadline_in(50ms));
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().message().find("timed out"), std::string::npos) << r.error().message();
    }
    {
        auto p = connected_pair();
        std::array<std::byte, 3> part{};
        // Three of the eight bytes arrive before the end of stream, so a partial read must fail as
        // well.
        ASSERT_TRUE(write_all(p.server, part, deadline_in(1000ms)));
        p.server.close();
        auto r = read_exact(p.client, buf, deadline_in(1000ms));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "failed to fill whole buffer");
    }
}

}  // namespace
}  // namespace zx::net
