/*
 * Follows private trading reports from bytes to client state: wire layout, assembly into batches,
 * the order mirror, and the byte budget for receipts. Bytes are either laid out by hand or
 * produced by the scripted ingress, and pass through a frame reader into a BatchAssembler, which
 * hands over a batch once its last message is accepted. The mirror tests skip that path and apply
 * finished batches directly. Hand-laid messages matter because a round trip alone would not notice
 * a writer and a reader that share the same wrong offset.
 */
#include "client-api/trading/reports.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <type_traits>

#include "client-api/trading/mirror.hpp"
#include "client-api/trading/results.hpp"
#include "client-api/trading/server_wire.hpp"
#include "client-api/wire/bytes.hpp"
#include "tests/client-api/trading/scripted_ingress.hpp"

namespace zx::api::trading {
namespace {

using namespace testing;
using Clock = std::chrono::steady_clock;

// A report written field by field at the offsets of the wire layout.
std::vector<std::byte> raw_report(std::uint16_t kind, ReportMetadata meta, std::size_t body,
                                  const std::function<void(std::byte*)>& fill) {
    // A message is a 24-byte frame header, 32 bytes of metadata and the body. The vector starts
    // zeroed, so a field that is not stored reads as zero.
    std::vector<std::byte> m(24 + 32 + body);
    std::byte* p = m.data();
    wire::store<std::uint16_t>(p, 0, 0xBEEF);
    wire::store<std::uint16_t>(p, 2, kind);
    // The length covers metadata and body but not the frame header: a 72-byte body gives 104 here
    // and a message of 128 bytes.
    wire::store<std::uint32_t>(p, 4, static_cast<std::uint32_t>(32 + body));
    // The batch id is written twice, here in the frame header and again in the metadata at 40.
    wire::store<std::uint64_t>(p, 8, meta.batch_id);
    wire::store<std::uint16_t>(p, 16, 3);
    wire::store<std::uint64_t>(p, 24, meta.request_id);
    wire::store<std::uint64_t>(p, 32, meta.account_slot);
    wire::store<std::uint64_t>(p, 40, meta.batch_id);
    wire::store<std::uint32_t>(p, 48, meta.batch_index);
    wire::store<std::uint32_t>(p, 52, meta.batch_count);
    // Offsets in the fill callbacks count from the start of the body, which is byte 56 of the
    // message.
    fill(p + 56);
    return m;
}

// Takes the messages in `bytes` through a frame reader, as the I/O thread does, and accepts
// each. Gives the last batch completed, or the first refusal.
Result<std::vector<ReportEntry>> accept_stream(BatchAssembler& a,
                                               std::span<const std::byte> bytes) {
    // The reader lives for one call, so the bytes must hold whole messages. The assembler belongs
    // to the caller and keeps an open batch and its history between calls.
    net::FrameReader reader;
    reader.feed(bytes, Clock::now());
    std::vector<ReportEntry> out;
    for (;;) {
        auto message = reader.next(ReportFraming{});
        if (!message) return std::unexpected(message.error());
        // An empty optional is no error: the reader has no whole message left, which ends the
        // stream.
        if (!*message) return out;
        auto done = a.accept(**message, reader.block(), Clock::now());
        if (!done) return std::unexpected(done.error());
        if (*done) out = a.take_completed().reports.decode();
    }
}

std::vector<ReportEntry> accept_all(BatchAssembler& a,
                                    const std::vector<std::vector<std::byte>>& msgs) {
    std::vector<std::byte> bytes;
    // The messages are joined into one stream, so the reader has to find the boundaries from the
    // length fields.
    for (const auto& m : msgs)
        bytes.insert(bytes.end(), m.begin(), m.end());
    auto r = accept_stream(a, bytes);
    EXPECT_TRUE(r) << r.error().to_string();
    // A refusal has already been recorded as a test failure; the empty list then stops the caller
    // at its size check.
    return r.value_or(std::vector<ReportEntry>{});
}

TEST(PrivateReports, FieldsAreReadAtTheirWireOffsets) {
    BatchAssembler a(kUser, kBook);
    // The last two metadata values are the index and the count. This is report 0 of 2 and the
    // account state below is 1 of 2, so the batch completes on the second message.
    auto order = raw_report(207, {4, 2, 3, 0, 2}, 72, [](std::byte* b) {
        wire::store<std::uint64_t>(b, 0, 555);
        wire::store<std::uint64_t>(b, 8, kUser);
        wire::store<std::uint64_t>(b, 16, kBook);
        wire::store<std::uint64_t>(b, 24, 1'230'000);
        wire::store<std::uint8_t>(b, 32, 3);
        wire::store<std::uint8_t>(b, 33, 1);
        wire::store<std::uint8_t>(b, 34, 17);
        wire::store<std::uint64_t>(b, 40, 6);
        wire::store<std::uint64_t>(b, 48, 4);
        wire::store<std::uint64_t>(b, 56, 1'700'000'000'000'000'000);
        wire::store<std::uint64_t>(b, 64, 2);
    });
    auto state = raw_report(203, {4, 2, 3, 1, 2}, 56, [](std::byte* b) {
        wire::store<std::uint64_t>(b, 0, kUser);
        wire::store<std::uint64_t>(b, 8, kBook);
        // Negative amounts show that cash and inventory are read as signed.
        wire::store<std::int64_t>(b, 16, -5);
        wire::store<std::int64_t>(b, 32, -7);
    });
    auto entries = accept_all(a, {order, state});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].meta, (ReportMetadata{4, 2, 3, 0, 2}));
    EXPECT_EQ(entries[0].kind(), 207);
    const auto& o = std::get<OrderReport>(entries[0].body);
    EXPECT_EQ(o.order_id, 555u);
    EXPECT_EQ(o.price, 1'230'000u);
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.side, 1);
    EXPECT_EQ(o.reason, 17);
    EXPECT_EQ(o.leaves_quantity, 6u);
    EXPECT_EQ(o.cum_quantity, 4u);
    EXPECT_EQ(o.ts_ns, 1'700'000'000'000'000'000u);
    EXPECT_EQ(o.account_slot, 2u);
    const auto& s = std::get<AccountState>(entries[1].body);
    EXPECT_EQ(s.cash, -5);
    EXPECT_EQ(s.inventory, -7);

    auto reject = raw_report(212, {9, 3, 4, 0, 1}, 64, [](std::byte* b) {
        wire::store<std::uint64_t>(b, 0, 9);
        wire::store<std::uint64_t>(b, 8, 3);
        wire::store<std::uint64_t>(b, 16, kUser);
        wire::store<std::uint64_t>(b, 24, kBook);
        wire::store<std::uint8_t>(b, 56, 4);
        // A rejection reason, unrelated to report kind 201. It is above 127, so reading the byte
        // as signed would give a negative number.
        wire::store<std::uint8_t>(b, 57, 201);
    });
    entries = accept_all(a, {reject});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(std::get<RequestRejection>(entries[0].body).reason, 201);

    auto head = raw_report(209, {10, 0, 5, 0, 2}, 72, [](std::byte* b) {
        wire::store<std::uint64_t>(b, 0, kUser);
        wire::store<std::uint64_t>(b, 8, kBook);
        wire::store<std::uint64_t>(b, 16, 10);
        // Announces one order, in line with the batch count of 2: this header plus the order that
        // follows.
        wire::store<std::uint32_t>(b, 24, 1);
        wire::store<std::int64_t>(b, 32, 1234);
    });
    auto resting = raw_report(211, {10, 0, 5, 1, 2}, 72, [](std::byte* b) {
        wire::store<std::uint64_t>(b, 0, 31);
        wire::store<std::uint64_t>(b, 8, kUser);
        wire::store<std::uint64_t>(b, 16, kBook);
        wire::store<std::uint64_t>(b, 24, 990'000);
        wire::store<std::uint64_t>(b, 32, 8);
        wire::store<std::uint8_t>(b, 40, 1);
        wire::store<std::uint64_t>(b, 48, 6);
        wire::store<std::uint64_t>(b, 56, 77);
        wire::store<std::uint64_t>(b, 64, 2);
    });
    entries = accept_all(a, {head, resting});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(std::get<SnapshotHeader>(entries[0].body).cash, 1234);
    // The empty braces stand for the seven bytes from offset 41 to 47, between the side and the
    // next 64-bit field, which were left zero.
    EXPECT_EQ(std::get<SnapshotOrder>(entries[1].body),
              (SnapshotOrder{31, kUser, kBook, 990'000, 8, 1, {}, 6, 77, 2}));
}

TEST(PrivateReports, IngressWriterAndClientReaderAgreeOnEveryKind) {
    ExecutionReport x = execution(5, 2, 3, 4);
    x.liquidity = 1;
    // The carried bytes get nonzero values here and below, so a writer or reader that skipped or
    // cleared them would fail the comparison.
    x.carried_27 = {1, 2, 3, 4, 5};
    x.carried_82[13] = 9;
    x.carried_104[0] = 8;
    // 300 does not fit in one byte, so a slot narrowed to 8 bits would show up.
    x.account_slot = 300;
    AccountState s = account(-12);
    s.carried_48[7] = 6;
    OrderReport o = order_report(6, order_status::kResting, 4);
    o.carried_35 = {9, 9, 9, 9, 9};
    SnapshotHeader h = snapshot_header(0, 1);
    h.carried_28 = {1, 1, 1, 1};
    SnapshotOrder so = snapshot_order(8, 2);
    so.carried_41[6] = 3;
    RequestRejection r = rejection(0, 0, 33);
    r.carried_32[23] = 1;
    r.carried_58[0] = 2;

    BatchAssembler a(kUser, kBook);
    // The reports are split by the batch rules: order activity closes with an account state, a
    // snapshot begins its own batch, and a rejection stands alone.
    const std::vector<std::vector<ReportBody>> batches = {{x, o, s}, {h, so}, {r}};
    std::uint64_t id = 10;
    for (const auto& bodies : batches) {
        auto got = accept_stream(a, batch(id, bodies));
        ASSERT_TRUE(got) << got.error().to_string();
        ASSERT_EQ(got->size(), bodies.size());
        for (std::size_t i = 0; i < got->size(); ++i) {
            EXPECT_EQ((*got)[i].body, bodies[i]) << "batch " << id << " report " << i;
            EXPECT_EQ((*got)[i].meta.batch_id, id);
        }
        ++id;
    }
}

TEST(PrivateReports, EveryListedKindIsSizedWrittenReadAndVisitedFromTheList) {
    // The kinds as the wire has them; everything else below comes from the list itself.
    EXPECT_EQ(Reports::kinds, (std::array<std::uint16_t, 6>{201, 203, 207, 209, 211, 212}));
    // Runs once per type in the list, so a kind added there is covered without another test case.
    Reports::for_each([&]<class T>(std::type_identity<T>) {
        SCOPED_TRACE(kind_of<T>);
        EXPECT_EQ(report_body_size(kind_of<T>), wire::size_of<T>);
        const ReportEntry entry{ReportMetadata{1, 2, 3, 0, 1}, wire::saturated<T>()};
        std::vector<std::byte> bytes;
        append_report(bytes, entry);
        const ReportView view(bytes.data());
        EXPECT_EQ(view.kind(), kind_of<T>);
        EXPECT_EQ(view.size(), bytes.size());
        EXPECT_EQ(view.alternative_index(), alternative<T>);
        EXPECT_EQ(view.decode(), entry);
        // Starts at a value that is no alternative's index, so a visitor that is not called fails
        // the check below.
        std::size_t visited = kReportKinds;
        EXPECT_TRUE(visit_body(view, [&]<class U>(wire::View<U>) { visited = alternative<U>; }));
        EXPECT_EQ(visited, alternative<T>);
    });

    // 202 lies between the listed kinds 201 and 203, so a plain range check would wrongly accept
    // it.
    for (std::uint16_t stranger : {std::uint16_t{0}, std::uint16_t{200}, std::uint16_t{202}}) {
        EXPECT_EQ(report_body_size(stranger), std::nullopt) << stranger;
        // Written by hand because append_report takes a typed entry, and an unlisted kind has no
        // type.
        auto bytes = raw_report(stranger, ReportMetadata{}, 8, [](std::byte*) {});
        bool called = false;
        // An unknown kind is reported by the return value alone, so callers have to look at it to
        // notice a skipped report.
        EXPECT_FALSE(visit_body(ReportView(bytes.data()), [&](auto) { called = true; }));
        EXPECT_FALSE(called) << stranger;
    }
}

// Feeds one batch's messages; the first refusal's message, or "" once the batch completes.
std::string feed(BatchAssembler& a, const std::vector<std::byte>& bytes) {
    auto r = accept_stream(a, bytes);
    if (!r) return r.error().message();
    // accept_stream returns normally when the bytes run out, so without this check a batch that
    // lacks its last message would pass as accepted.
    return a.open_since() ? "batch left open" : "";
}

TEST(PrivateReports, BatchShapeCountsOnlyTheBatchItself) {
    struct Row {
        const char* name;
        std::vector<std::vector<ReportBody>> before;  // accepted first, in order
        std::vector<ReportBody> last;
        std::string expected;  // "" when accepted
    };
    // The first two rows guard against state left from an earlier batch: an order report there
    // must not make the lone rejection fail for want of an account state, as the execution does in
    // the last row. In the row with ids 7, 8, 7 the header's count of 3 is right, so the repeat is
    // the sole fault, and it is found although the two are not adjacent.
    const Row rows[] = {
        {"order activity of the previous batch",
         {{order_report(1, order_status::kResting), account()}},
         {rejection(0, 0, 1)},
         ""},
        {"snapshot reports of the previous batch",
         {{snapshot_header(0, 1), snapshot_order(1)}},
         {account()},
         ""},
        {"orders of a valid snapshot",
         {},
         {snapshot_header(0, 2), snapshot_order(1), snapshot_order(2)},
         ""},
        {"a repeated order id apart from its first",
         {},
         {snapshot_header(0, 3), snapshot_order(7), snapshot_order(8), snapshot_order(7)},
         "duplicate/miscorrelated snapshot order"},
        {"a second header in place of an order",
         {},
         {snapshot_header(0, 2), snapshot_header(0, 0), snapshot_order(1)},
         "mixed snapshot payloads"},
        {"a header after an account state",
         {},
         {account(), snapshot_header(0, 0)},
         "snapshot must begin its own batch"},
        {"an execution closed by a rejection",
         {},
         {execution(5, 1, 1, 1), rejection(0, 0, 1)},
         "missing final account state"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new assembler per row, so the history consists of that row's `before` batches and
        // nothing else.
        BatchAssembler a(kUser, kBook);
        std::uint64_t id = 1;
        // The ids run on from 1 without a gap, and the batch under test takes the next one.
        for (const auto& bodies : row.before)
            ASSERT_EQ(feed(a, batch(id++, bodies)), "");
        EXPECT_EQ(feed(a, batch(id, row.last)), row.expected);
    }
}

TEST(OrderMirror, FollowsSnapshotsExecutionsReportsAndAccountStates) {
    const ConnectionScope scope{kRuntime, epoch_bytes(), kBook, kUser, 3};
    OrderMirror m(scope);
    auto apply = [&](std::uint64_t id, std::vector<ReportBody> bodies) {
        std::vector<ReportEntry> entries;
        for (auto& body : bodies)
            entries.push_back(ReportEntry{ReportMetadata{}, body});
        return m.apply(scope, CompletedBatch{id, ReportRange::encode(entries)});
    };
    // Order 99 is there to be replaced: the snapshot in the next batch does not list it, so it has
    // to disappear.
    ASSERT_TRUE(apply(1, {order_report(99, order_status::kResting)}));
    ASSERT_TRUE(apply(2, {snapshot_header(1, 2), snapshot_order(1), snapshot_order(2, 5)}));
    auto v = m.view();
    ASSERT_EQ(v.orders.size(), 2u) << "the snapshot replaces what was known of the asset";
    EXPECT_EQ(v.orders.at(2).status, order_status::kSnapshotResting);
    EXPECT_EQ(v.orders.at(2).account_slot, 5u);
    EXPECT_EQ(v.accounts.at(kBook).cash, 5'000'000);

    ASSERT_TRUE(
        apply(3, {execution(1, 2, 1, 2), order_report(2, order_status::kCancelled), account(7)}));
    v = m.view();
    ASSERT_EQ(v.orders.size(), 1u);
    // The quantity is rebuilt from the execution as 1 still open plus 2 filled so far, which gives
    // 3. Order 2 was cancelled in the same batch and is gone from the view.
    EXPECT_EQ(v.orders.at(1).quantity, 3u);
    EXPECT_EQ(v.orders.at(1).cum_quantity, 2u);
    EXPECT_EQ(v.orders.at(1).status, order_status::kPartiallyFilled);
    EXPECT_EQ(v.accounts.at(kBook).cash, 7);

    // Nothing is left open after this fill, so the order is removed instead of being kept as
    // filled.
    ASSERT_TRUE(apply(4, {execution(1, 1, 0, 3), account(8)}));
    EXPECT_TRUE(m.view().orders.empty());
    EXPECT_EQ(m.view().last_applied_batch, 4u);

    // Batch 4 has already been applied, so a second delivery under that id is refused.
    auto stale = apply(4, {account(9)});
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().message(), "stale connection delivery");
    ConnectionScope other = scope;
    // The batch id 5 would be next in line, but it comes from another connection, and that alone
    // makes it stale.
    other.connection_id = 4;
    const std::vector<ReportEntry> one{ReportEntry{ReportMetadata{}, account(9)}};
    EXPECT_EQ(m.apply(other, CompletedBatch{5, ReportRange::encode(one)}).error().message(),
              "stale connection delivery");
    // Both refused batches carried cash of 9, so the value 8 shows that neither changed the
    // mirror.
    EXPECT_EQ(m.view().accounts.at(kBook).cash, 8);
}

TEST(OrderMirror, KeepsInterleavedOrdersApartAndReopensAClosedOne) {
    const ConnectionScope scope{kRuntime, epoch_bytes(), kBook, kUser, 3};
    OrderMirror m(scope);
    std::vector<ReportEntry> entries;
    // Order 1 opens with 5 and is filled by 1, 1 and 3, leaving 4, 3 and then 0, while order 2
    // opens and fills by 2 in between. The last order report then opens id 1 again.
    for (ReportBody body : std::vector<ReportBody>{
             order_report(1, order_status::kResting), execution(1, 1, 4, 1),
             order_report(2, order_status::kResting), execution(1, 1, 3, 2), execution(2, 2, 3, 2),
             execution(1, 3, 0, 5), order_report(1, order_status::kResting), account()}) {
        entries.push_back(ReportEntry{ReportMetadata{}, body});
    }
    // The whole sequence is one batch, so the mirror has to apply the reports in order, and the
    // view shows just the final state.
    ASSERT_TRUE(m.apply(scope, CompletedBatch{1, ReportRange::encode(entries)}));
    const auto v = m.view();
    ASSERT_EQ(v.orders.size(), 2u);
    // The filled quantity is back at 0, so nothing of the closed order is carried into the new
    // one.
    EXPECT_EQ(v.orders.at(1), (MirrorOrder{kBook, 0, 990'000, 5, 0, order_status::kResting, 0, 0}))
        << "filled, then opened again under the same id";
    EXPECT_EQ(v.orders.at(2),
              (MirrorOrder{kBook, 0, 990'000, 5, 2, order_status::kPartiallyFilled, 0, 0}));
}

TEST(ReceiptBudget, HoldsAtMost128MiBAndGetsReleasedBytesBack) {
    ReceiptBudget b;
    const char* kExhausted =
        "receipt byte budget exhausted; consumer must release retained receipts";
    // Leaves room for exactly 160 bytes, so the next reservation fills the budget to its last byte
    // and one more is refused.
    ASSERT_TRUE(b.reserve(ReceiptBudget::kLimit - 160));
    ASSERT_TRUE(b.reserve(160));
    EXPECT_EQ(b.reserve(1).error().message(), kExhausted);
    // Releases need not match the reservations in size: 320 bytes come back at once although 160
    // was the last amount taken.
    b.release(320);
    // Added to the bytes already held, this would wrap round to a sum below the limit, so the
    // comparison has to hold without overflow.
    EXPECT_EQ(b.reserve(UINT64_MAX).error().message(), kExhausted);
    // Exactly the released amount fits again, which shows that the refused requests took nothing
    // from the budget.
    EXPECT_TRUE(b.reserve(320));
    EXPECT_EQ(b.held(), ReceiptBudget::kLimit);
}

}  // namespace
}  // namespace zx::api::trading
