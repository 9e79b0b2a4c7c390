/*
 * Checks how commands are numbered, queued and tracked before a socket is involved. The tests hold
 * both ends of the command queue and pass the wake-up as a function, so a full queue, a closed
 * queue or a failed wake-up can be staged directly. An admitted request stays pending until a
 * report names its id, whether or not its bytes have left the queue.
 */
#include "client-api/trading/gate.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace zx::api::trading {
namespace {

const std::function<Result<void>()> kWakeOk = [] { return Result<void>{}; };

ReportEntry answer(std::uint64_t request_id) {
    return ReportEntry{ReportMetadata{request_id, 0, 1, 0, 1}, AccountState{}};
}

TEST(CommandGate, IdsCountFromOneAndARefusedAdmissionUsesNone) {
    CommandGate gate;
    auto [tx, rx] = chan::bounded<CommandBytes>(1);

    auto first = gate.admit(SnapshotRequest{}, tx, kWakeOk);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (RequestKey{1, 0}));
    EXPECT_EQ(rx.try_recv().first, encode_command(SnapshotRequest{}, 1).bytes);

    ASSERT_TRUE(gate.admit(CancelOrder{3, 77}, tx, kWakeOk));
    // Command 2 still fills the queue of one, so this is refused. The counts must stay at 2, and
    // the same cancel gets id 3 once the queue is drained.
    auto refused = gate.admit(CancelOrder{3, 78}, tx, kWakeOk);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(),
              "SDK command queue unavailable; request not admitted: command queue full");
    EXPECT_EQ(gate.counts().last_request_id, 2u);
    EXPECT_EQ(gate.counts().pending, 2u);

    ASSERT_TRUE(rx.try_recv().first);
    auto third = gate.admit(CancelOrder{3, 78}, tx, kWakeOk);
    ASSERT_TRUE(third);
    EXPECT_EQ(*third, (RequestKey{3, 3}));
    EXPECT_EQ(gate.counts().submitted, 3u);

    // Dropping the receiving end gives the closed case, which has its own message apart from a
    // full queue.
    rx.reset();
    auto closed = gate.admit(SnapshotRequest{}, tx, kWakeOk);
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().to_string(),
              "SDK command queue unavailable; request not admitted: command queue closed");
}

TEST(CommandGate, PendingRequestsAreCappedUntilReportsResolveThem) {
    CommandGate gate;
    auto [tx, rx] = chan::bounded<CommandBytes>(kCommandQueueCapacity);
    // Nothing is drained meanwhile, so the queue must have room for at least kMaxPendingRequests
    // commands.
    for (std::size_t i = 0; i < kMaxPendingRequests; ++i)
        ASSERT_TRUE(gate.admit(SnapshotRequest{}, tx, kWakeOk));
    while (rx.try_recv().first) {
    }  // written to the wire, but unanswered

    auto refused = gate.admit(SnapshotRequest{}, tx, kWakeOk);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "SDK request capacity exhausted");

    // A repeated answer and one for an unknown id count for nothing: three entries resolve one
    // request, which frees one place.
    gate.resolve(ReportRange::encode(std::vector{answer(5), answer(5), answer(999'999)}));
    EXPECT_EQ(gate.counts().resolved, 1u);
    auto next = gate.admit(SnapshotRequest{}, tx, kWakeOk);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->request_id, kMaxPendingRequests + 1);
}

TEST(CommandGate, RequestIdsRunOutAtTheTop) {
    auto [tx, rx] = chan::bounded<CommandBytes>(4);
    const auto max = std::numeric_limits<std::uint64_t>::max();
    // The argument is the last id used, so UINT64_MAX is still given out and the next request is
    // refused rather than wrapping to 0.
    CommandGate gate(max - 1);
    auto last = gate.admit(SnapshotRequest{}, tx, kWakeOk);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->request_id, max);
    auto refused = gate.admit(SnapshotRequest{}, tx, kWakeOk);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "request ID exhausted");
}

TEST(CommandGate, AFailedWakeUpKeepsTheCommandButStopsTheConnection) {
    CommandGate gate;
    auto [tx, rx] = chan::bounded<CommandBytes>(4);
    const std::function<Result<void>()> broken = [] {
        return Result<void>(std::unexpected(Error("Bad file descriptor (os error 9)")));
    };
    // The bytes are queued before the wake-up runs, so its failure does not undo the admission.
    auto key = gate.admit(CancelOrder{1, 5}, tx, broken);
    ASSERT_TRUE(key) << "the bytes are queued; the outcome is awaited like any other";
    EXPECT_TRUE(rx.try_recv().first.has_value());
    EXPECT_EQ(gate.counts().pending, 1u);
    EXPECT_TRUE(gate.stopped());
    EXPECT_EQ(gate.stop_reason(), "wake failed after admission: Bad file descriptor (os error 9)");

    auto refused = gate.admit(CancelOrder{1, 6}, tx, kWakeOk);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "connection stopped; unconfirmed commands must not be resent");
    EXPECT_FALSE(rx.try_recv().first.has_value());

    // The first stop reason is kept; later ones are ignored.
    gate.stop("later reason");
    EXPECT_EQ(gate.stop_reason(), "wake failed after admission: Bad file descriptor (os error 9)");
}

}  // namespace
}  // namespace zx::api::trading
