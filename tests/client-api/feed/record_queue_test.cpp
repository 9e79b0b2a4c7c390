#include "client-api/feed/record_queue.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

namespace zx::api {
namespace {

using namespace std::chrono_literals;

// A 24-byte record whose first and last bytes carry a tag.
struct Rec {
    std::uint8_t tag = 0;
    std::uint8_t last = 0;
};

}  // namespace
}  // namespace zx::api

template <>
struct zx::api::wire::Layout<zx::api::Rec> {
    static constexpr std::size_t size = 24;
    static constexpr auto fields =
        std::tuple{Field<&Rec::tag>{0, "tag"}, Field<&Rec::last>{23, "last"}};
};

namespace zx::api {
namespace {

Rec rec(std::uint8_t tag) {
    return Rec{tag, tag};
}
std::uint8_t tag_of(wire::View<Rec> v) {
    return v.get<&Rec::tag>();
}

// Offers records tagged first..first+n-1 in one call, all from one block (from `pool` when
// given); returns how many were queued.
std::size_t offer_run(const RecordSender<Rec>& tx, std::uint8_t first, std::size_t n,
                      const std::shared_ptr<net::BlockPool>& pool = nullptr) {
    net::ByteBlock* block = net::ByteBlock::create(24 * n + 1, pool);
    std::vector<const std::byte*> ptrs;
    for (std::size_t i = 0; i < n; ++i) {
        wire::encode_at(rec(static_cast<std::uint8_t>(first + i)), block->data() + 24 * i);
        ptrs.push_back(block->data() + 24 * i);
    }
    const std::size_t queued = tx.offer(*block, ptrs);
    block->release();
    return queued;
}

std::vector<std::uint8_t> tags(RecordReceiver<Rec>& rx) {
    std::vector<std::uint8_t> out;
    while (auto r = rx.try_recv().first)
        out.push_back(tag_of(r->view()));
    return out;
}

// Records come out in order across ring growth and wrap-around, and a batch that meets a
// full queue keeps its first records and drops the rest one by one.
TEST(RecordQueue, KeepsOrderAndDropsWhatDoesNotFit) {
    struct Case {
        const char* name;
        std::size_t capacity;
        std::size_t pre_taken;  // queued and taken first, to move the ring's start
        std::size_t batch;
        std::size_t queued;
    };
    for (auto c :
         {Case{"fits", 40, 0, 30, 30}, Case{"overflows", 40, 0, 50, 40},
          Case{"wraps", 40, 13, 40, 40}, Case{"capacity not a power of two", 21, 5, 30, 21},
          Case{"wraps then overflows", 40, 25, 60, 40}}) {
        auto [tx, rx] = record_queue<Rec>(c.capacity);
        ASSERT_EQ(offer_run(tx, 200, c.pre_taken), c.pre_taken);
        ASSERT_EQ(rx.drain(c.pre_taken, [](wire::View<Rec>) {}), c.pre_taken);

        EXPECT_EQ(offer_run(tx, 0, c.batch), c.queued) << c.name;
        EXPECT_EQ(rx.size(), c.queued) << c.name;
        if (c.queued == c.capacity) {
            EXPECT_FALSE(tx.try_send(rec(99))) << c.name << ": full";
        }
        std::vector<std::uint8_t> want;
        for (std::size_t i = 0; i < c.queued; ++i)
            want.push_back(static_cast<std::uint8_t>(i));
        // Half read in place, the rest one by one.
        std::vector<std::uint8_t> got;
        ASSERT_EQ(rx.drain(c.queued / 2, [&](wire::View<Rec> r) { got.push_back(tag_of(r)); }),
                  c.queued / 2);
        for (auto t : tags(rx))
            got.push_back(t);
        EXPECT_EQ(got, want) << c.name;
        EXPECT_TRUE(tx.try_send(rec(7))) << c.name << ": room again";
    }
}

// Records are read in place while the sender keeps offering; a growth of the ring meanwhile
// must neither overwrite nor lose the ones being read.
TEST(RecordQueue, DrainReadsInPlaceWhileTheSenderGrowsTheRing) {
    auto [tx, rx] = record_queue<Rec>(64);
    ASSERT_EQ(offer_run(tx, 0, 10), 10u);
    std::vector<std::uint8_t> read;
    const std::size_t n = rx.drain(8, [&](wire::View<Rec> r) {
        if (read.empty()) {
            ASSERT_EQ(offer_run(tx, 10, 20), 20u);
        }
        read.push_back(tag_of(r));
    });
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(read, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    std::vector<std::uint8_t> rest;
    for (std::uint8_t t = 8; t < 30; ++t)
        rest.push_back(t);
    EXPECT_EQ(tags(rx), rest);
    EXPECT_EQ(rx.drain(8, [](wire::View<Rec>) {}), 0u);
}

TEST(RecordQueue, EitherEndGoingAwayIsSeenByTheOther) {
    {
        auto [tx, rx] = record_queue<Rec>(8);
        ASSERT_EQ(offer_run(tx, 1, 2), 2u);
        tx.reset();
        EXPECT_EQ(tags(rx), (std::vector<std::uint8_t>{1, 2})) << "queued records first";
        EXPECT_EQ(rx.try_recv().second, chan::RecvError::Disconnected);
        EXPECT_EQ(rx.recv_timeout(1s).second, chan::RecvError::Disconnected);
    }
    {
        auto [tx, rx] = record_queue<Rec>(8);
        ASSERT_EQ(offer_run(tx, 1, 2), 2u);
        rx.reset();
        EXPECT_EQ(offer_run(tx, 3, 2), 0u);
    }
}

TEST(RecordQueue, WaitingReceiverWakesForARecordOrTimesOut) {
    auto [tx, rx] = record_queue<Rec>(8);
    EXPECT_EQ(rx.recv_timeout(20ms).second, chan::RecvError::Timeout);
    std::thread producer([&tx] {
        std::this_thread::sleep_for(30ms);
        (void)tx.try_send(rec(5));
    });
    auto [r, err] = rx.recv_timeout(5s);
    producer.join();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->view().get<&Rec::last>(), 5);
}

// A queued record keeps its receive block alive, and the block goes once every record from
// it has been read, taken or dropped with the queue.
TEST(RecordQueue, BlocksLiveExactlyAsLongAsTheirRecords) {
    auto pool = std::make_shared<net::BlockPool>(4096);
    auto [tx, rx] = record_queue<Rec>(8);
    ASSERT_EQ(offer_run(tx, 1, 3, pool), 3u);
    ASSERT_EQ(offer_run(tx, 4, 10, pool), 5u) << "only what fits";
    EXPECT_EQ(pool->in_use(), 2u);
    EXPECT_EQ(rx.drain(3, [](wire::View<Rec>) {}), 3u);
    EXPECT_EQ(pool->in_use(), 1u) << "the first block's records are all read";
    {
        auto held = rx.try_recv().first;
        ASSERT_TRUE(held);
        rx.reset();
        EXPECT_EQ(pool->in_use(), 1u) << "a taken record outlives the queue";
        EXPECT_EQ(tag_of(held->view()), 4);
    }
    EXPECT_EQ(pool->in_use(), 0u);
    EXPECT_EQ(offer_run(tx, 9, 1, pool), 0u);
    EXPECT_EQ(pool->in_use(), 0u) << "nothing keeps a refused record's block";
}

}  // namespace
}  // namespace zx::api
