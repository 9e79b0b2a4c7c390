/*
 * Drives the channel through its two ends, with non-blocking calls where one thread is enough and
 * helper threads where a wait has to be ended from outside. A test makes a queue, fills it, and
 * reads back either an item or an error. The order of checks matters: queued items come out before
 * a disconnection is reported, and an end counts as gone only when its last copy or clone is. The
 * last two tests attach a Waker and check when it is rung.
 */
#include "common/channel.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zx::chan {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(Channel, BoundedRefusesWhenFullAndKeepsOrder) {
    auto [tx, rx] = bounded<int>(3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tx.try_send(i), std::nullopt);
    // Three items fill the three slots, so 99 is turned away and must leave no trace: the later
    // reads see 0, 1, 2, 3 and then Empty.
    EXPECT_EQ(tx.try_send(99), SendError::Full);
    EXPECT_EQ(rx.size(), 3u);

    EXPECT_EQ(rx.try_recv().first, 0);
    EXPECT_TRUE(tx.send(3));  // room again after one receive
    for (int want : {1, 2, 3})
        EXPECT_EQ(rx.try_recv().first, want);
    auto [none, err] = rx.try_recv();
    EXPECT_FALSE(none.has_value());
    EXPECT_EQ(err, RecvError::Empty);
}

TEST(Channel, UnboundedNeverRefuses) {
    auto [tx, rx] = unbounded<std::uint64_t>();
    for (std::uint64_t i = 0; i < 100'000; ++i)
        ASSERT_TRUE(tx.send(i));
    EXPECT_EQ(rx.size(), 100'000u);
}

TEST(Channel, ReceiveWithDeadline) {
    auto [tx, rx] = bounded<std::string>(1);

    auto t0 = Clock::now();
    auto [none, err] = rx.recv_timeout(50ms);
    EXPECT_FALSE(none.has_value());
    EXPECT_EQ(err, RecvError::Timeout);
    EXPECT_GE(Clock::now() - t0, 50ms);

    // An item sent meanwhile ends the wait early.
    std::thread late([tx = tx] {
        std::this_thread::sleep_for(30ms);
        tx.send("late");
    });
    t0 = Clock::now();
    // The 5 s deadline is only a backstop. The item comes after about 30 ms, and the 2 s bound
    // below tells a real wake-up from a wait that ran out.
    auto [item, _] = rx.recv_until(Clock::now() + 5s);
    late.join();
    EXPECT_EQ(item, std::optional<std::string>("late"));
    EXPECT_LT(Clock::now() - t0, 2s);
}

TEST(Channel, LastSenderGoneDeliversQueuedItemsThenDisconnects) {
    auto [tx, rx] = bounded<int>(4);
    auto copy = tx;
    tx.send(1);
    tx.reset();
    EXPECT_EQ(rx.try_recv().first, 1);
    EXPECT_EQ(rx.try_recv().second, RecvError::Empty) << "a copy is still alive";

    copy.send(2);
    // Item 2 is still queued when the last sender goes, so the next read must return it and only
    // the one after may say Disconnected.
    copy = Sender<int>();  // assigning over the last sender drops it
    EXPECT_EQ(rx.try_recv().first, 2);
    EXPECT_EQ(rx.try_recv().second, RecvError::Disconnected);

    const auto t0 = Clock::now();
    EXPECT_EQ(rx.recv_timeout(5s).second, RecvError::Disconnected);
    EXPECT_EQ(rx.recv(), std::nullopt);
    EXPECT_LT(Clock::now() - t0, 1s) << "a disconnected queue does not wait";
}

TEST(Channel, DroppingTheLastSenderWakesABlockedReceiver) {
    auto [tx, rx] = bounded<int>(1);
    // The sender is moved, not copied: a live copy left in the test would keep the queue connected
    // and the receive would run to its 5 s timeout. The 30 ms sleep gives the receiver time to
    // block first.
    std::thread dropper([tx = std::move(tx)]() mutable {
        std::this_thread::sleep_for(30ms);
        tx.reset();
    });
    const auto t0 = Clock::now();
    EXPECT_EQ(rx.recv_timeout(5s).second, RecvError::Disconnected);
    EXPECT_LT(Clock::now() - t0, 2s);
    dropper.join();
}

TEST(Channel, ReceiverGoneRefusesSends) {
    auto [tx, rx] = bounded<int>(4);
    auto second = rx.clone();
    rx.reset();
    EXPECT_TRUE(tx.is_connected()) << "a clone still receives";
    EXPECT_TRUE(tx.send(1));
    EXPECT_EQ(second.try_recv().first, 1);

    second.reset();
    EXPECT_FALSE(tx.is_connected());
    EXPECT_EQ(tx.try_send(2), SendError::Disconnected);
    EXPECT_EQ(Sender<int>().try_send(3), SendError::Disconnected);
    EXPECT_EQ(Receiver<int>().try_recv().second, RecvError::Disconnected);
}

// The stop signal: every clone of the receiver sees the dropped sender.
TEST(Channel, ClonedReceiversAllSeeDisconnection) {
    auto [tx, rx] = bounded<std::monostate>(1);
    std::vector<Receiver<std::monostate>> watchers;
    for (int i = 0; i < 3; ++i)
        watchers.push_back(rx.clone());
    for (auto& w : watchers)
        EXPECT_EQ(w.try_recv().second, RecvError::Empty);
    // No item is ever sent: the drop alone is the signal, and reading it uses nothing up, so each
    // of the three watchers finds it.
    tx.reset();
    for (auto& w : watchers)
        EXPECT_EQ(w.try_recv().second, RecvError::Disconnected);
}

TEST(Channel, ManyProducersLoseNothingAndKeepEachProducersOrder) {
    constexpr int kProducers = 4;
    constexpr int kEach = 20'000;
    auto [tx, rx] = bounded<std::pair<int, int>>(64);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([p, tx = tx] {
            for (int i = 0; i < kEach; ++i) {
                while (tx.try_send({p, i}) == SendError::Full)
                    std::this_thread::yield();
            }
        });
    }
    // The producers hold copies of their own. Unless this one goes too, the queue never
    // disconnects and the loop below blocks for good after the last item.
    tx.reset();
    std::vector<int> next(kProducers, 0);
    int total = 0;
    bool in_order = true;
    std::size_t most_queued = 0;
    for (;;) {
        auto item = rx.recv();
        if (!item) break;  // every producer finished and dropped its copy
        auto [p, i] = *item;
        // A lost, doubled or swapped item breaks the match: after 0 and 1 from producer p, next[p]
        // is 2, so a 3 clears in_order for good.
        in_order = in_order && i == next[p];
        next[p] = i + 1;
        ++total;
        most_queued = std::max(most_queued, rx.size());
    }
    // Joining has to wait until the queue is drained, because a producer facing 64 queued items
    // spins until one is taken.
    for (auto& t : producers)
        t.join();
    EXPECT_TRUE(in_order);
    EXPECT_LE(most_queued, 64u);
    EXPECT_EQ(total, kProducers * kEach);
}

// What must not be lost to a moment's backlog waits for room, and only as long as it says.
TEST(Channel, SendUntilWaitsForRoomUntilItsDeadline) {
    auto [tx, rx] = bounded<int>(1);
    ASSERT_TRUE(tx.send(1));
    // The only slot is taken by 1, so 2 is given up at the deadline and not queued; once the
    // consumer has taken 1, the next item read is 3.
    EXPECT_EQ(tx.send_until(2, Clock::now() + 20ms), SendError::Full) << "nobody made room";

    std::thread consumer([&rx] {
        std::this_thread::sleep_for(50ms);
        (void)rx.try_recv();
    });
    EXPECT_EQ(tx.send_until(3, Clock::now() + 10s), std::nullopt) << "room made by a receive";
    consumer.join();
    EXPECT_EQ(rx.try_recv().first, 3);

    ASSERT_TRUE(tx.send(4));
    std::thread leaver([rx = std::move(rx)]() mutable {
        std::this_thread::sleep_for(50ms);
        rx.reset();
    });
    EXPECT_EQ(tx.send_until(5, Clock::now() + 10s), SendError::Disconnected)
        << "a receiver that leaves ends the wait at once";
    leaver.join();
}

// One eventfd rung by several queues lets a thread sleep in poll(2) on all of them.
TEST(Channel, ListenerIsRungBySendsAndByTheLastSenderLeaving) {
    auto wake = std::make_shared<const Waker>();
    ASSERT_TRUE(wake->valid());
    auto [tx, rx] = bounded<int>(4);
    auto [tx2, rx2] = bounded<int>(4);
    EXPECT_TRUE(tx.send(0));
    EXPECT_FALSE(wake->drain()) << "not listening yet";
    rx.set_listener(wake);
    rx2.set_listener(wake);
    EXPECT_TRUE(tx.send(1));
    EXPECT_TRUE(wake->drain());
    EXPECT_TRUE(tx2.send(2));
    EXPECT_TRUE(wake->drain());
    EXPECT_FALSE(wake->drain()) << "drained";
    EXPECT_EQ(tx.try_send(9), std::nullopt);
    // The queue already holds 0, 1 and 9, so 8 takes the fourth and last slot without having to
    // wait.
    EXPECT_TRUE(tx.send_until(8, Clock::now() + 1s) == std::nullopt);
    EXPECT_TRUE(wake->drain());
    tx2.reset();
    EXPECT_TRUE(wake->drain()) << "a queue that closes wakes its reader too";
}

TEST(Channel, SendAllTakesWhatFitsInOrderWithOneWakeUp) {
    auto wake = std::make_shared<const Waker>();
    ASSERT_TRUE(wake->valid());
    auto [tx, rx] = bounded<std::string>(3);
    rx.set_listener(wake);
    EXPECT_TRUE(tx.send("first"));
    (void)wake->drain();

    std::vector<std::string> burst{"a", "b", "c", "d"};
    EXPECT_EQ(tx.send_all(burst), 2u) << "room for two";
    std::uint64_t rings = 0;
    // Reading an eventfd returns its 8-byte count and sets it back to zero. The ring for "first"
    // was drained before, so the count belongs to the burst alone: two items in, one ring.
    ASSERT_EQ(::read(wake->fd(), &rings, sizeof rings), static_cast<ssize_t>(sizeof rings));
    EXPECT_EQ(rings, 1u) << "one wake-up for the burst";
    for (const char* want : {"first", "a", "b"})
        EXPECT_EQ(rx.try_recv().first, std::optional<std::string>(want));
    EXPECT_EQ(rx.try_recv().second, RecvError::Empty);

    std::vector<std::string> none;
    EXPECT_EQ(tx.send_all(none), 0u);
    EXPECT_FALSE(wake->drain()) << "nothing sent, nobody woken";
    rx = Receiver<std::string>{};
    std::vector<std::string> late{"x"};
    EXPECT_EQ(tx.send_all(late), 0u) << "the receiver is gone";
}

}  // namespace
}  // namespace zx::chan
