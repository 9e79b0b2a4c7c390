/*
 * Drives live client connections over loopback against a scripted server and checks what the
 * client accepts, delivers and reports when it stops. A script usually waits for the login and a
 * first command, then sends raw batches, so a test can subscribe its queues before any report
 * arrives. The client handles the batches in its own time, which is why the tests poll with a time
 * limit instead of asserting at once. Stop reasons are compared as full text, so a changed message
 * breaks these tests. Malformed input is mostly made by patching bytes of a well-formed batch at
 * fixed wire offsets.
 */
#include "client-api/trading/connection.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "client-api/wire/bytes.hpp"
#include "tests/client-api/trading/scripted_ingress.hpp"

namespace zx::api::trading {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using Bytes = std::vector<std::byte>;

// Polls the predicate every 2 ms until it holds or the time runs out. A condition that never comes
// true costs the whole wait, 3 s unless the caller gives another limit.
bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds within = 3s) {
    const auto end = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(2ms);
    }
    // One last look after the limit: the condition may have come true during the final sleep.
    return pred();
}

// Waits for the client's first command, then sends `blobs` and keeps the connection
// open until the client closes it.
ScriptedIngress::Script after_first_command(std::vector<Bytes> blobs) {
    // The batches are moved into the script and only read there, so the script can serve more than
    // one connection.
    return [blobs = std::move(blobs)](Peer& p, int) {
        if (!p.accept_login() || !p.read_command()) return;
        for (const auto& b : blobs)
            if (!p.send(b)) return;
        // Returning from a script ends the connection, and the client would then have an EOF to
        // report. Waiting here for one more byte leaves the client to stop for the reason under
        // test.
        p.read(1, 10s);
    };
}

// Opens a connection, subscribes `queues`, and sends the command the script waits for.
TradingConnection open_and_start(const ScriptedIngress& in, std::vector<ResultQueue> queues) {
    // Subscriptions come before the admit: the server sends nothing until it has read that
    // command, so the first batch already finds the queues subscribed. The checks are EXPECT
    // because ASSERT returns without a value and cannot stand in a function that returns one.
    auto c = open_trading_connection(session_for(in.port()), kBook);
    EXPECT_TRUE(c) << c.error().to_string();
    for (auto q : queues)
        c->subscribe(q, true);
    EXPECT_TRUE(c->admit(SnapshotRequest{}));
    return std::move(*c);
}

template <class T>
Bytes with(Bytes b, std::size_t offset, T value) {
    // T sets how many bytes are overwritten, so callers name the width of the wire field. The
    // buffer is taken by value, which leaves the caller's original intact for the next row; offset
    // plus the size of T must lie inside it.
    wire::store<T>(b.data(), offset, value);
    return b;
}
Bytes first_report(const Bytes& b) {
    // The length field at offset 4 leaves out the 24-byte header. An order report has 32 bytes of
    // metadata and 72 of body, so the field holds 104 and the copy is 128 bytes long.
    const std::size_t len = 24 + wire::load<std::uint32_t>(b.data(), 4);
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(len));
}
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes one(ReportBody body, std::uint64_t request_id = 0, std::uint64_t account_slot = 0) {
    // The account state closes the batch as the rules demand, so a refusal comes from the body
    // under test. Id 2 follows the batch 1 that is sent first.
    return batch(2, {std::move(body), account()}, request_id, account_slot);
}

// Header, metadata and body offsets of a report message.
constexpr std::size_t kMeta = 24, kBody = 56;

// Each row opens one connection and expects it to fail with an exact message. Two rows fail on the
// client's own checks, before it connects; the others are decided by what the server answers or by
// its silence.
TEST(TradingHandshake, FailuresEndTheAttemptWithTheirMessage) {
    struct Row {
        const char* what;
        ScriptedIngress::Script server;
        std::function<void(RuntimeSession&)> adjust;
        std::uint64_t asset;
        const char* message;
        bool reaches_server;
    };
    auto answer = [](std::size_t offset, std::uint8_t value) {
        return [=](Peer& p, int) {
            auto login = p.read_login();
            if (!login) return;
            auto ready = encode_ready(*login);
            // One byte of a well-formed answer is replaced, so a row breaks a single field. Offset
            // 2 holds the kind, 16 the version and 56 the user, as the rows use them.
            ready[offset] = static_cast<std::byte>(value);
            p.send(ready);
            // Stays connected while the client judges the answer, so a refusal is not mixed up
            // with a closed connection.
            p.read(1, 2s);
        };
    };
    auto keep = [](RuntimeSession&) {};
    const Row rows[] = {
        {"no book for the asset", answer(0, 0xEF), keep, kBook + 1,
         "book is not advertised by this session's runtime", false},
        {"expired grant", answer(0, 0xEF), [](RuntimeSession& s) { s.expires_at_unix_ns = 1; },
         kBook, "runtime grant expired", false},
        {"kind 14", answer(2, 14), keep, kBook, "invalid TradingReady header", true},
        {"version 2", answer(16, 2), keep, kBook, "invalid TradingReady header", true},
        {"another user", answer(56, kUser + 1), keep, kBook, "TradingReady scope mismatch", true},
        {"closed after the login", [](Peer& p, int) { p.read_login(); }, keep, kBook,
         "TradingReady EOF", true},
        {"closed inside the answer",
         [](Peer& p, int) {
             auto login = p.read_login();
             if (!login) return;
             const auto ready = encode_ready(*login);
             // Only the first 30 bytes go out before the script returns and closes, so the end of
             // the stream falls inside the message.
             p.send(std::span(ready).first(30));
         },
         keep, kBook, "TradingReady EOF", true},
        {"never answers",
         [](Peer& p, int) {
             p.read_login();
             // Silence for up to 8 s outlasts the 6.5 s bound checked below, so the row passes
             // only if the client's own deadline ends the attempt.
             p.read(1, 8s);
         },
         keep, kBook, "TradingReady deadline", true},
    };
    for (const Row& r : rows) {
        ScriptedIngress in(r.server);
        auto session = session_for(in.port());
        r.adjust(session);
        const auto start = std::chrono::steady_clock::now();
        auto c = open_trading_connection(session, r.asset);
        // A successful open has no error to read, so the test must end here in that case.
        ASSERT_FALSE(c) << r.what;
        EXPECT_EQ(c.error().to_string(), r.message) << r.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 6500ms) << r.what;
        // The accept count tells a local refusal from one made after connecting: an expired grant
        // or an unknown asset must not reach the server at all.
        EXPECT_EQ(in.accepts() > 0, r.reaches_server) << r.what;
    }
}

TEST(TradingHandshake, UnusableEndpointsFailBeforeAnyLogin) {
    auto session = session_for(1);
    // The port is not a number, so the endpoint itself is refused. The message names the endpoint,
    // and the causes must hold the underlying failure.
    session.runtime.books[0].ingress = "tcp://127.0.0.1:x";
    auto bad = open_trading_connection(session, kBook);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "Invalid trading endpoint: tcp://127.0.0.1:x");
    EXPECT_FALSE(bad.error().causes().empty());

    std::uint16_t port = 0;
    {
        // Port 0 lets the system pick a free port. The listener goes away at the end of this
        // block, which leaves a port number nobody listens on, so the connect below is refused.
        auto l = net::listen_loopback(0);
        ASSERT_TRUE(l);
        port = net::local_port(*l);
    }
    auto refused = open_trading_connection(session_for(port), kBook);
    ASSERT_FALSE(refused);
    // The wording of a system error differs by platform, so only the fixed part is looked for.
    EXPECT_NE(refused.error().message().find("os error"), std::string::npos)
        << refused.error().to_string();
}

TEST(TradingHandshake, EveryOpenAttemptPastTheBookTakesTheNextConnectionNumber) {
    ScriptedIngress in(after_first_command({}));
    auto a = open_trading_connection(session_for(in.port()), kBook);
    ASSERT_TRUE(a);
    // If a has number n, the expired attempt uses n + 1, the attempt without a book uses none, and
    // b gets n + 2. The difference is compared because the count runs on across sessions.
    auto expired = session_for(in.port());
    expired.expires_at_unix_ns = 1;
    ASSERT_FALSE(open_trading_connection(expired, kBook));
    ASSERT_FALSE(open_trading_connection(expired, kBook + 1));  // no book: no number taken
    auto b = open_trading_connection(session_for(in.port()), kBook);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->scope().connection_id, a->scope().connection_id + 2);
    EXPECT_EQ(b->scope(),
              (ConnectionScope{kRuntime, epoch_bytes(), kBook, kUser, b->scope().connection_id}));

    // The counter hands out UINT64_MAX - 1 and then refuses, so UINT64_MAX itself is not given to
    // a connection and the count cannot wrap round to used numbers.
    ConnectionIds top(UINT64_MAX - 1);
    EXPECT_EQ(top.take(), UINT64_MAX - 1);
    EXPECT_EQ(top.take().error().message(), "connection identity exhausted");
}

// Sends a valid batch, a bad one and another valid one over a fresh connection per row. The first
// must be delivered. The bad one must stop the connection as a whole: reports in it that were fine
// by themselves stay out of the queues, and the batch after it is not delivered either.
TEST(PrivateReportRules, EachBrokenRuleStopsTheConnectionAndNothingOfItIsDelivered) {
    struct Row {
        const char* message;
        Bytes bad;
    };
    // A lone account state is a valid batch: 24 bytes of header, 32 of metadata and 56 of body,
    // 112 in all. Rows patch a copy of it to break one rule.
    const Bytes acct = batch(2, {account()});
    // Report 0 of a batch of two, which leaves the batch open. What follows it in a row is judged
    // against that open batch.
    const Bytes open2 =
        first_report(batch(2, {order_report(1, order_status::kResting), account()}));
    // Three reports of 128 bytes each, the header and two orders. The third starts at byte 256, so
    // its request id lies at 256 + 24 = 280, where one row writes a 9.
    const Bytes snap2 = snapshot_batch(2, 0, {snapshot_order(1), snapshot_order(2)});
    // The arguments after the order id are the quantity filled now, the quantity left open and the
    // total filled so far. Rows break them in turn: a fill of 3 with a total of 2, a fill of 0,
    // and a total of UINT64_MAX, which overflows once the open 1 is added.
    ExecutionReport side2 = execution(5, 1, 1, 1);
    side2.side = 2;
    OrderReport no_id = order_report(0, order_status::kResting);
    // A negative frozen amount is refused, although an account's cash and inventory may be below
    // zero.
    SnapshotHeader negative = snapshot_header(0, 0);
    negative.frozen_inventory = -1;
    // A snapshot lists open orders, so one with nothing left to fill does not belong in it.
    SnapshotOrder no_leaves = snapshot_order(3);
    no_leaves.leaves_quantity = 0;
    // The rejection names request 3 and slot 4, and its batch is built with the same two, so the
    // code is the only broken part. Another row keeps the code and builds the batch with slot 5
    // instead.
    RequestRejection code5 = rejection(3, 4, 1);
    code5.code = 5;
    // Well-formed reports for another user or another asset must stop the connection too, since it
    // is bound to one user and one book.
    AccountState stranger = account();
    stranger.user_id = kUser + 1;
    OrderReport other_book = order_report(1, order_status::kResting);
    other_book.asset_id = kBook + 1;

    // A length of 489 is too large, and 31 cannot hold the 32 bytes of metadata. A length of 96 is
    // matched by 8 extra bytes, so the frame is complete and only its size for the kind is wrong.
    // The batch id must rise and be the same in header and metadata, the index starts at 0, and
    // counts of 0 and 262,153 are refused. A snapshot must bring as many orders as its header
    // announces.
    const Row rows[] = {
        {"invalid/oversized private frame", with<std::uint16_t>(acct, 0, 0xBEEE)},
        {"invalid/oversized private frame", with<std::uint16_t>(acct, 16, 2)},
        {"invalid/oversized private frame", with<std::uint32_t>(acct, 4, 489)},
        {"missing report metadata", with<std::uint32_t>(acct, 4, 31)},
        {"invalid batch identity/index/count", with<std::uint64_t>(acct, 8, 3)},
        {"invalid batch identity/index/count", batch(1, {account()})},
        {"invalid batch identity/index/count", with<std::uint32_t>(acct, kMeta + 28, 0)},
        {"invalid batch identity/index/count", with<std::uint32_t>(acct, kMeta + 28, 262'153)},
        {"invalid batch identity/index/count", with<std::uint32_t>(acct, kMeta + 24, 1)},
        {"invalid batch identity/index/count", concat(open2, batch(3, {account()}))},
        {"interleaved/incomplete business batch",
         concat(open2,
                with<std::uint32_t>(with<std::uint32_t>(batch(3, {account()}), kMeta + 24, 1),
                                    kMeta + 28, 2))},
        {"interleaved/incomplete business batch",
         concat(open2, with<std::uint32_t>(batch(2, {account()}), kMeta + 24, 1))},
        {"unknown private report type", with<std::uint16_t>(acct, 2, 205)},
        {"unknown private report type", with<std::uint16_t>(acct, 2, 213)},
        {"wrong private payload size", concat(with<std::uint32_t>(acct, 4, 96), Bytes(8))},
        {"invalid execution quantity/status",
         with<std::uint8_t>(one(execution(5, 1, 0, 1)), kBody + 24, 1)},
        {"invalid execution quantity/status", one(execution(5, 3, 1, 2))},
        {"invalid execution quantity/status", one(execution(5, 0, 1, 2))},
        {"invalid execution quantity/status", one(execution(5, 1, 1, UINT64_MAX))},
        {"invalid execution quantity/status", one(side2)},
        {"invalid order report", one(order_report(1, order_status::kFilled))},
        {"invalid order report", one(no_id)},
        {"invalid snapshot header", batch(2, {snapshot_header(5, 0)}, 6)},
        {"invalid snapshot header", batch(2, {negative})},
        {"invalid snapshot header", batch(2, {snapshot_header(0, 65'537)})},
        {"invalid snapshot order", batch(2, {snapshot_header(0, 1), no_leaves})},
        {"invalid request rejection", batch(2, {code5}, 3, 4)},
        {"invalid request rejection", batch(2, {rejection(3, 4, 1)}, 3, 5)},
        {"private report escaped connection scope", batch(2, {stranger})},
        {"private report escaped connection scope", one(other_book)},
        {"incomplete snapshot", batch(2, {snapshot_header(0, 2), snapshot_order(1)})},
        {"incomplete snapshot", batch(2, {snapshot_header(0, 0), snapshot_order(1)})},
        {"mixed snapshot payloads", batch(2, {snapshot_header(0, 1), account()})},
        {"duplicate/miscorrelated snapshot order",
         batch(2, {snapshot_header(0, 2), snapshot_order(1), snapshot_order(1)})},
        {"duplicate/miscorrelated snapshot order",
         with<std::uint64_t>(snap2, 2 * 128 + kMeta, 9)},  // third report answers request 9
        {"snapshot must begin its own batch", batch(2, {account(), snapshot_order(1)})},
        {"missing final account state", batch(2, {order_report(1, order_status::kResting)})},
        {"missing final account state",
         batch(2, {execution(5, 1, 1, 1), account(), order_report(1, order_status::kCancelled)})},
    };
    // Batch 1 proves that delivery was working. Batch 100 would raise the counts below from 1 to 2
    // if the client read on after the bad batch.
    const Bytes good_before = batch(1, {account(1)});
    const Bytes good_after = batch(100, {account(100)});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.message);
        ScriptedIngress in(after_first_command({good_before, r.bad, good_after}));
        auto c = open_and_start(in, {ResultQueue::Receipts, ResultQueue::AccountStates,
                                     ResultQueue::Snapshots, ResultQueue::OrderReports});
        ASSERT_TRUE(eventually([&] { return c.stopped(); }));
        EXPECT_EQ(c.stop_reason(), r.message);
        auto& q = c.results();
        EXPECT_EQ(q.receipts.size(), 1u);
        EXPECT_EQ(q.account_states.size(), 1u);
        // The two valid batches hold only account states, so a single entry in these queues would
        // mean that part of a refused batch got out.
        EXPECT_EQ(q.snapshots.size(), 0u);
        EXPECT_EQ(q.order_reports.size(), 0u);
        auto receipt = q.receipts.try_recv().first;
        ASSERT_TRUE(receipt);
        EXPECT_EQ(receipt->batch_id(), 1u);
        // The stop flag is set first, the mirror cleared right after it.
        EXPECT_TRUE(eventually([&] { return c.mirror().accounts.empty(); }))
            << "the mirror is cleared when the connection stops";
    }
}

TEST(PrivateReportRules, AcceptedEdgeShapes) {
    // An account state alone, a header-only snapshot, and reports split across reads.
    ScriptedIngress in([](Peer& p, int) {
        if (!p.accept_login() || !p.read_command()) return;
        // Order 5 is left open here so that the empty snapshot in batch 4 has something to clear.
        p.send(batch(2, {order_report(5, order_status::kResting), account()}));
        p.send(batch(3, {account(33)}));
        const Bytes snap = snapshot_batch(4, 0, {});
        // The 128-byte snapshot goes out in 19 pieces, 18 of 7 bytes and one of 2. The first cut
        // falls inside the length field at bytes 4 to 7, so the client must cope with less than a
        // header in one read.
        for (std::size_t i = 0; i < snap.size(); i += 7) {
            p.send(std::span(snap).subspan(i, std::min<std::size_t>(7, snap.size() - i)));
            // Without a pause the pieces could easily be joined and arrive in a single read.
            std::this_thread::sleep_for(1ms);
        }
        p.read(1, 10s);
    });
    auto c = open_and_start(in, {ResultQueue::Receipts});
    // A batch reaches the mirror before its receipt is queued.
    ASSERT_TRUE(eventually([&] { return c.results().receipts.size() == 3; }));
    EXPECT_FALSE(c.stopped()) << c.stop_reason().value_or("");
    const auto m = c.mirror();
    EXPECT_EQ(m.last_applied_batch, 4u);
    EXPECT_TRUE(m.orders.empty()) << "an empty snapshot clears the asset's open orders";
    // The 5,000,000 comes from the snapshot header in batch 4 and replaces the 33 set by batch 3.
    EXPECT_EQ(m.accounts.at(kBook).cash, 5'000'000);
}

TEST(TradingIo, SnapshotAnswersItsRequestAndReceiptsHoldBudgetUntilReleased) {
    ScriptedIngress in([](Peer& p, int) {
        if (!p.accept_login()) return;
        auto cmd = p.read_command();
        if (!cmd) return;
        // The snapshot carries the id read from the command, which ties it to the request and lets
        // the gate resolve it.
        p.send(snapshot_batch(1, cmd->request_id, {snapshot_order(11, 2), snapshot_order(12, 2)}));
        p.read(1, 10s);
    });
    auto c = open_trading_connection(session_for(in.port()), kBook);
    ASSERT_TRUE(c);
    c->subscribe(ResultQueue::Snapshots, true);
    c->subscribe(ResultQueue::Receipts, true);
    auto key = c->admit(SnapshotRequest{});
    ASSERT_TRUE(key);
    EXPECT_EQ(*key, (RequestKey{1, 0}));

    auto [snap, err] = c->results().snapshots.recv_timeout(3s);
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->request_id, 1u);
    EXPECT_EQ(snap->order_count, 2u);
    ASSERT_EQ(snap->orders.size(), 2u);
    EXPECT_EQ(snap->orders[1].order_id, 12u);
    EXPECT_EQ(snap->orders[1].account_slot, 2u);
    // Read without polling: the request must be resolved and the mirror updated before the
    // snapshot is queued, or these checks would fail now and then.
    const auto counts = c->gate_counts();
    EXPECT_EQ(counts.pending, 0u);
    EXPECT_EQ(counts.resolved, 1u);
    EXPECT_EQ(c->mirror().orders.size(), 2u);

    auto receipt = c->results().receipts.recv_timeout(1s).first;
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->reports().size(), 3u);
    // The receipt has left the queue but is still held, so its header and two orders still count,
    // 3 entries in all. Dropping it is what returns the bytes.
    EXPECT_EQ(c->receipt_bytes_held(), 3 * kReportEntryBytes);
    receipt.reset();
    EXPECT_EQ(c->receipt_bytes_held(), 0u);
}

TEST(TradingIo, UnsubscribedQueuesGetNothingAndSubscriptionTakesEffectAtTheNextBatch) {
    ScriptedIngress in([](Peer& p, int) {
        if (!p.accept_login() || !p.read_command()) return;
        // More batches than the 64 a receipt queue holds. With nothing subscribed they must
        // neither pile up nor stop the connection, while the mirror still follows them.
        for (std::uint64_t id = 1; id <= 200; ++id)
            if (!p.send(batch(id, {account()}))) return;
        // Batch 201 waits for a second command, which the test sends after subscribing, so the new
        // subscription is in place before the batch arrives.
        if (!p.read_command()) return;
        p.send(batch(201, {account(201)}));
        p.read(1, 10s);
    });
    auto c = open_and_start(in, {});
    ASSERT_TRUE(eventually([&] { return c.mirror().last_applied_batch == 200; }));
    EXPECT_FALSE(c.stopped());
    EXPECT_EQ(c.results().receipts.size(), 0u);
    EXPECT_EQ(c.results().account_states.size(), 0u);
    EXPECT_EQ(c.receipt_bytes_held(), 0u);

    c.subscribe(ResultQueue::AccountStates, true);
    ASSERT_TRUE(c.admit(SnapshotRequest{}));
    auto state = c.results().account_states.recv_timeout(3s).first;
    ASSERT_TRUE(state);
    // Cash 201 marks the batch sent after the subscription; the 200 earlier ones are not replayed.
    EXPECT_EQ(state->cash, 201);
}

TEST(TradingIo, DeliveryFailuresStopTheConnection) {
    std::vector<Bytes> many;
    // One batch more than the receipt queue can hold, and nobody reads the queue in this test.
    for (std::uint64_t id = 1; id <= 65; ++id)
        many.push_back(batch(id, {account()}));
    ScriptedIngress full(after_first_command(many));
    ScriptedIngress gone(after_first_command({batch(1, {account()})}));

    auto a = open_and_start(full, {ResultQueue::Receipts});
    auto b = open_trading_connection(session_for(gone.port()), kBook);
    ASSERT_TRUE(b);
    b->subscribe(ResultQueue::Receipts, true);
    // The receiving end must be dropped before the command that triggers the batch, so that
    // delivery meets a consumer that is gone. The helper leaves no room for this step, so the
    // connection is opened by hand.
    b->results().receipts.reset();
    ASSERT_TRUE(b->admit(SnapshotRequest{}));

    ASSERT_TRUE(eventually([&] { return a.stopped() && b->stopped(); }));
    EXPECT_EQ(a.stop_reason(),
              "subscribed result queue full; connection stopped before partial batch delivery");
    EXPECT_EQ(a.results().receipts.size(), 64u);
    // The batch that did not fit must leave no bytes reserved: 64 queued receipts of one report
    // each account for the whole amount.
    EXPECT_EQ(a.receipt_bytes_held(), 64 * kReportEntryBytes);
    EXPECT_EQ(b->stop_reason(), "result consumer unavailable");
}

TEST(TradingIo, EndOfStreamStopsTheConnectionAndRefusesLaterCommands) {
    ScriptedIngress in([](Peer& p, int) {
        if (!p.accept_login() || !p.read_command()) return;
        // The script returns right after this batch and so closes, which gives the client one good
        // batch followed by the end of the stream.
        p.send(batch(1, {account()}));
    });
    auto c = open_and_start(in, {ResultQueue::Receipts});
    ASSERT_TRUE(eventually([&] { return c.stopped(); }));
    EXPECT_EQ(c.stop_reason(), "trading EOF; incomplete/unobserved results remain unknown");
    auto refused = c.admit(CancelOrder{0, 5});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "connection stopped; unconfirmed commands must not be resent");
    // The refused cancel took no id, so the last one is still that of the snapshot request.
    EXPECT_EQ(c.gate_counts().last_request_id, 1u);
    EXPECT_EQ(c.gate_counts().pending, 1u) << "the unanswered request stays recorded";
    // What was delivered before the end can still be read, then the queue reports closing.
    EXPECT_TRUE(c.results().receipts.try_recv().first);
    // The sender is gone, so the emptied queue answers Disconnected instead of running into the
    // timeout.
    EXPECT_EQ(c.results().receipts.recv_timeout(1s).second, chan::RecvError::Disconnected);
}

TEST(TradingIo, StalePartialMessagesAndOpenBatchesHitTheDeadline) {
    const Bytes report = batch(1, {account()});
    // The 30 bytes hold the 24-byte header and 6 bytes of metadata, a message that is never
    // finished. The other server sends a whole report 0 of 2, a batch that is never finished. Both
    // must run into the same deadline.
    ScriptedIngress half(after_first_command({Bytes(report.begin(), report.begin() + 30)}));
    ScriptedIngress open(after_first_command(
        {first_report(batch(1, {order_report(1, order_status::kResting), account()}))}));
    // The clock starts before either connection opens, so a wait of 5 s inside the client cannot
    // measure shorter here.
    const auto start = std::chrono::steady_clock::now();
    auto a = open_and_start(half, {});
    auto b = open_and_start(open, {});
    // The default limit of 3 s would give up before the client's deadline, hence 8 s.
    ASSERT_TRUE(eventually([&] { return a.stopped() && b.stopped(); }, 8s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(a.stop_reason(), "incomplete business batch deadline exceeded");
    EXPECT_EQ(b.stop_reason(), "incomplete business batch deadline exceeded");
}

TEST(TradingIo, ClosingTheHandleEndsTheConnectionAtOnce) {
    // Written on the server's thread and read on the test's. It is declared before the server
    // whose script refers to it, so it is destroyed later.
    std::atomic<bool> saw_end{false};
    ScriptedIngress in([&](Peer& p, int) {
        if (!p.accept_login()) return;
        // Reads until the client closes, so the flag is set only once the server has seen the
        // connection end.
        while (p.read_command()) {
        }
        saw_end = true;
    });
    // The optional lets the test destroy the handle at a chosen moment and time it. Destruction
    // must take under 1 s, so it may not sit out one of the longer deadlines.
    std::optional<TradingConnection> c = open_and_start(in, {});
    const auto start = std::chrono::steady_clock::now();
    c.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_TRUE(eventually([&] { return saw_end.load(); }));
}

}  // namespace
}  // namespace zx::api::trading
