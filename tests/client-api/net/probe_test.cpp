/*
 * Runs the endpoint probe against loopback ports that are known to be open or closed. Listener
 * supplies both kinds: a live one gives a reachable port, and a closed one still knows its number
 * but no longer serves it. The first test probes one endpoint at a time, while the second starts a
 * pool and collects its answers from a channel until the channel disconnects.
 */
#include "client-api/net/probe.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace zx::api {
namespace {

// A listening socket on an ephemeral loopback port; closing it leaves a port nobody serves.
class Listener {
  public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 4);
        // The address was bound with port 0, which lets the kernel choose, so the real port has to
        // be read back and converted from network order.
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~Listener() { close(); }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        // With -1 stored, the destructor's second call does nothing and cannot close a descriptor
        // number that has since been reused. port_ is kept, so endpoint() still works.
        fd_ = -1;
    }
    std::string endpoint() const { return fmt::format("127.0.0.1:{}", port_); }
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(Probe, ReachableOnlyWhenSomethingListens) {
    Listener open;
    Listener closed;
    closed.close();
    struct Case {
        std::string endpoint;
        bool reachable;
    };
    const std::vector<Case> cases = {
        {open.endpoint(), true},
        {"tcp://" + open.endpoint(), true},
        // Read as the login reads it: a "+" before the port is part of the port.
        {fmt::format("127.0.0.1:+{}", open.port()), true},
        {fmt::format("localhost:{}", open.port()), true},
        {closed.endpoint(), false},
        {"127.0.0.1", false},
        {"127.0.0.1:", false},
        {"127.0.0.1:99999", false},
        {"tcp://", false},
        {fmt::format(":{}", open.port()), false},
        {"no-such-host.invalid:11001", false},
    };
    // Nothing calls accept: the kernel completes handshakes for a listening socket by itself, up
    // to its backlog.
    for (const auto& c : cases) {
        EXPECT_EQ(probe_endpoint(c.endpoint, std::chrono::milliseconds(500)), c.reachable)
            << c.endpoint;
    }
}

TEST(Probe, PoolTagsAnswersWithTheirIndexAndToleratesAGoneReceiver) {
    Listener open;
    Listener closed;
    closed.close();
    auto [tx, rx] = chan::unbounded<ProbeResult>();
    ASSERT_TRUE(start_probe_pool({closed.endpoint(), open.endpoint(), closed.endpoint()},
                                 std::move(tx), 2));
    // -1 marks an index that never got an answer, which keeps it apart from 0 for unreachable.
    std::vector<int> reachable(3, -1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        auto [r, err] = rx.recv_until(deadline);
        // The loop may end only by disconnection, which shows that the senders were dropped after
        // the last answer; running into the deadline fails the test.
        if (!r) {
            EXPECT_EQ(err, chan::RecvError::Disconnected);
            break;
        }
        ASSERT_LT(r->index, 3u);
        reachable[r->index] = r->reachable ? 1 : 0;
    }
    EXPECT_EQ(reachable, (std::vector<int>{0, 1, 0}));

    auto [tx2, rx2] = chan::bounded<ProbeResult>(1);
    // The receiver is gone before the pool starts, so no answer can be delivered, yet starting
    // must still succeed.
    rx2.reset();
    EXPECT_TRUE(start_probe_pool({open.endpoint(), open.endpoint()}, std::move(tx2)));
}

}  // namespace
}  // namespace zx::api
