/*
 * Drives a real poller with kernel sockets and threads. The readiness tests register one end of a
 * socket pair under a token, act on the other end, and check the events that wait leaves in a
 * vector. The waker tests register nothing, so only a wake-up or the timeout is meant to end a
 * wait there.
 */
#include "client-api/net/poller.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "client-api/net/tcp.hpp"

namespace zx::net {
namespace {

using namespace std::chrono_literals;

// A connected pair of stream sockets; the first is the one under test.
struct SocketPair {
    SocketPair() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
        a = Socket(fds[0]);
        b = Socket(fds[1]);
    }
    Socket a, b;
};

TEST(Poller, ReportsReadinessForTheRegisteredInterestOnly) {
    auto p = Poller::create();
    ASSERT_TRUE(p);
    SocketPair s;
    ASSERT_TRUE(p->add(s.a.fd(), 7, Interest{true, false}));
    std::vector<PollEvent> ev;

    ASSERT_TRUE(p->wait(ev, 0ms));
    EXPECT_TRUE(ev.empty()) << "nothing to read and writability not asked for";

    ASSERT_EQ(::write(s.b.fd(), "x", 1), 1);
    ASSERT_TRUE(p->wait(ev, 1000ms));
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].token, 7u);
    EXPECT_TRUE(ev[0].readable);
    EXPECT_FALSE(ev[0].writable);

    ASSERT_TRUE(p->modify(s.a.fd(), 7, Interest{true, true}));
    // The vector still holds the previous event, so a size of 1 also shows that wait replaces the
    // contents instead of appending. The byte is still unread, yet the descriptor gets a single
    // event.
    ASSERT_TRUE(p->wait(ev, 0ms));
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_TRUE(ev[0].writable);
    EXPECT_FALSE(ev[0].error);
}

TEST(Poller, WakerEndsAWaitFromAnotherThreadAndAheadOfTime) {
    auto p = Poller::create();
    ASSERT_TRUE(p);
    std::vector<PollEvent> ev;

    const auto start = std::chrono::steady_clock::now();
    std::thread t([w = p->waker()] {
        std::this_thread::sleep_for(50ms);
        EXPECT_TRUE(w->wake());
    });
    // With no timeout only the waker can end this wait, so a lost wake-up shows as a hang, not as
    // a failed check.
    ASSERT_TRUE(p->wait(ev, std::nullopt));
    t.join();
    EXPECT_TRUE(ev.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

    // A wake-up before the wait is not lost, and is consumed by it.
    ASSERT_TRUE(p->waker()->wake());
    // Two wake-ups merge: the one wait below must use up both, or the timed wait after it would
    // return early.
    ASSERT_TRUE(p->waker()->wake());
    ASSERT_TRUE(p->wait(ev, std::nullopt));
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(p->wait(ev, 50ms));
    EXPECT_GE(std::chrono::steady_clock::now() - before, 40ms) << "wake-up consumed";
}

TEST(Poller, ReportsHangUpAsError) {
    auto p = Poller::create();
    ASSERT_TRUE(p);
    SocketPair s;
    ASSERT_TRUE(p->add(s.a.fd(), 1, Interest{true, false}));
    s.b.close();
    ::shutdown(s.a.fd(), SHUT_WR);
    std::vector<PollEvent> ev;
    ASSERT_TRUE(p->wait(ev, 1000ms));
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_TRUE(ev[0].error);
}

TEST(Poller, WakerOutlivesItsPoller) {
    std::shared_ptr<Waker> w;
    {
        auto p = Poller::create();
        ASSERT_TRUE(p);
        // The shared pointer is all that is kept past this block; the poller itself is destroyed
        // at its end.
        w = p->waker();
    }
    EXPECT_TRUE(w->wake());
}

}  // namespace
}  // namespace zx::net
