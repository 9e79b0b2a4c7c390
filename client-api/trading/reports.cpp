/*
 * Checks private reports one message at a time and groups them into complete batches, with helpers
 * to encode and decode them. BatchAssembler::accept tests a message's size, then its place in the
 * open batch, then its body through the body_rule for its type, and finally the whole batch
 * through shape_error. Accepted reports are not copied: a ReportRange records where they lie and
 * holds the blocks containing them. Kinds are looked up in the Reports list, whose order also
 * indexes the per-kind counters that shape_error relies on.
 */
#include "client-api/trading/reports.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "client-api/trading/wire.hpp"

namespace zx::api::trading {
namespace {

using wire::load;

bool sum_overflows(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum;
    return __builtin_add_overflow(a, b, &sum);
}

// What a body rule compares with in the report's metadata.
struct Correlation {
    std::uint64_t request_id;
    std::uint64_t account_slot;
};

// A body's own rules, read in place; nullptr when they hold. The checks of one kind are
// combined without short cuts: each is a load or two from the same lines.
template <class T>
const char* body_rule(wire::View<T> b, const Correlation& c);

// `quantity` is this fill and `cum` the running total including it, so it lies between 1 and
// `cum`. With quantity 3 and cum 10, leaves 0 requires kFilled and leaves 5 requires
// kPartiallyFilled.
template <>
const char* body_rule(wire::View<ExecutionReport> b, const Correlation&) {
    using R = ExecutionReport;
    const auto quantity = b.get<&R::quantity>();
    const auto leaves = b.get<&R::leaves_quantity>();
    const auto cum = b.get<&R::cum_quantity>();
    const unsigned expected_status =
        leaves == 0 ? order_status::kFilled : order_status::kPartiallyFilled;
    const bool ok = (b.get<&R::order_id>() != 0) & (b.get<&R::status>() == expected_status) &
                    (b.get<&R::side>() <= 1) & (quantity >= 1) & (quantity <= cum) &
                    !sum_overflows(cum, leaves);
    return ok ? nullptr : "invalid execution quantity/status";
}

template <>
const char* body_rule(wire::View<AccountState>, const Correlation&) {
    return nullptr;
}

template <>
const char* body_rule(wire::View<OrderReport> b, const Correlation&) {
    using R = OrderReport;
    // One bit per permitted status: 3, 4, 5 and 7. Since nothing short-circuits below, `status &
    // 7` keeps the shift in range even for a status of 200, which `status < 8` refuses.
    constexpr unsigned kAllowed = 1u << order_status::kCancelled | 1u << order_status::kRejected |
                                  1u << order_status::kSnapshotResting |
                                  1u << order_status::kResting;
    const unsigned status = b.get<&R::status>();
    const bool ok = (b.get<&R::order_id>() != 0) & (status < 8) & ((kAllowed >> (status & 7)) & 1) &
                    (b.get<&R::side>() <= 1) &
                    !sum_overflows(b.get<&R::cum_quantity>(), b.get<&R::leaves_quantity>());
    return ok ? nullptr : "invalid order report";
}

template <>
const char* body_rule(wire::View<SnapshotHeader> b, const Correlation& c) {
    using R = SnapshotHeader;
    // The OR of signed values has its sign bit set exactly when at least one of them is negative,
    // so one comparison covers all four amounts.
    const std::int64_t any_negative = b.get<&R::cash>() | b.get<&R::frozen_cash>() |
                                      b.get<&R::inventory>() | b.get<&R::frozen_inventory>();
    const bool ok = (b.get<&R::request_id>() == c.request_id) &
                    (b.get<&R::order_count>() <= kMaxSnapshotOrders) & (any_negative >= 0);
    return ok ? nullptr : "invalid snapshot header";
}

template <>
const char* body_rule(wire::View<SnapshotOrder> b, const Correlation&) {
    using R = SnapshotOrder;
    const auto leaves = b.get<&R::leaves_quantity>();
    const bool ok = (b.get<&R::order_id>() != 0) & (leaves != 0) & (b.get<&R::side>() <= 1) &
                    !sum_overflows(b.get<&R::cum_quantity>(), leaves);
    return ok ? nullptr : "invalid snapshot order";
}

template <>
const char* body_rule(wire::View<RequestRejection> b, const Correlation& c) {
    using R = RequestRejection;
    // Subtracting 1 unsigned turns code 0 into a huge value, so the single test `code - 1u < 4u`
    // accepts 1 to 4 only.
    const unsigned code = b.get<&R::code>();
    const bool ok = (b.get<&R::request_id>() == c.request_id) &
                    (b.get<&R::account_slot>() == c.account_slot) & (code - 1u < 4u);
    return ok ? nullptr : "invalid request rejection";
}

// The rules a complete batch must meet as a whole, given how many reports of each kind it
// holds and the kind of its last; nullptr when they hold.
const char* shape_error(const CompletedBatch& b, std::size_t last_kind) {
    if (b.reports.empty()) return nullptr;
    const auto& n = b.kinds;
    if (b.snapshot) {
        auto it = b.reports.begin();
        const ReportView head = *it;
        // The header is itself a report: an order_count of 2 needs a batch of three, and a header
        // alone is a valid empty snapshot.
        const std::size_t orders = b.reports.size() - 1;
        if (orders != head.body<SnapshotHeader>().get<&SnapshotHeader::order_count>()) {
            return "incomplete snapshot";
        }
        // Once this holds, everything after the header is a SnapshotOrder, which the loop below
        // needs before it reads bodies as that type.
        if (n[alternative<SnapshotOrder>] != orders) return "mixed snapshot payloads";
        std::vector<std::uint64_t> ids;
        ids.reserve(orders);
        for (++it; it != b.reports.end(); ++it) {
            const ReportView r = *it;
            if (r.request_id() != head.request_id() || r.account_slot() != head.account_slot()) {
                return "duplicate/miscorrelated snapshot order";
            }
            ids.push_back(r.body<SnapshotOrder>().get<&SnapshotOrder::order_id>());
        }
        // Sorting puts equal order ids side by side, so a single pass finds duplicates.
        std::sort(ids.begin(), ids.end());
        if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) {
            return "duplicate/miscorrelated snapshot order";
        }
        return nullptr;
    }
    if (n[alternative<SnapshotHeader>] + n[alternative<SnapshotOrder>] > 0) {
        return "snapshot must begin its own batch";
    }
    // Executions and order reports must be followed by an account state in last place; one earlier
    // in the batch does not count. A batch of rejections alone needs none.
    if (n[alternative<ExecutionReport>] + n[alternative<OrderReport>] > 0 &&
        last_kind != alternative<AccountState>) {
        return "missing final account state";
    }
    return nullptr;
}

// Out of line, so that building the error costs the accepted reports nothing.
[[gnu::cold, gnu::noinline]] std::unexpected<Error> refuse(const char* message) {
    return fail(message);
}

}  // namespace

std::optional<std::size_t> report_body_size(std::uint16_t kind) {
    const std::size_t at = Reports::find(kind);
    if (at == Reports::count) return std::nullopt;
    return Reports::sizes[at];
}

Error bad_report_header(bool missing_metadata) {
    return Error(missing_metadata ? "missing report metadata" : "invalid/oversized private frame");
}

std::size_t ReportView::alternative_index() const {
    return Reports::find(kind());
}

// For a kind outside the list visit_body calls nothing, and the body stays a default
// ExecutionReport.
ReportEntry ReportView::decode() const {
    ReportEntry entry{meta().decode(), {}};
    (void)visit_body(*this, [&](auto body) { entry.body = body.decode(); });
    return entry;
}

void append_report(std::vector<std::byte>& out, const ReportEntry& entry) {
    // The optional always has a value here, because the entry's kind comes from its variant index
    // and so is in the list.
    const std::size_t body = *report_body_size(entry.kind());
    const std::size_t start = out.size();
    out.resize(start + kFeedHeaderSize + kReportMetadataSize + body);
    // Taken after the resize, which may move the buffer. The payload length counts metadata and
    // body but not the header: 32 + 120 = 152 for an execution.
    std::byte* p = out.data() + start;
    wire::encode_at(MessageHeader{kFeedMagic, entry.kind(),
                                  static_cast<std::uint32_t>(kReportMetadataSize + body),
                                  entry.meta.batch_id, kTradingVersion},
                    p);
    wire::encode_at(entry.meta, p + kFeedHeaderSize);
    std::visit(
        [&](const auto& b) { wire::encode_at(b, p + kFeedHeaderSize + kReportMetadataSize); },
        entry.body);
}

void ReportRange::Iterator::next_run() {
    ++run_;
    // A null position is what end() carries, and iterators compare by position alone, so running
    // out of runs ends the iteration.
    at_ = run_ < r_->runs() ? r_->run(run_).begin : nullptr;
}

ReportRange::Iterator ReportRange::begin() const {
    if (count_ == 0) return end();
    return Iterator(this, 0, first_.begin);
}

// Called by add when the message does not directly follow the last run in the same block. An empty
// `first_` is filled before `more_` is used, since runs() and run() count from it.
void ReportRange::start_run(std::span<const std::byte> message, net::ByteBlock& block) {
    Run run{net::BlockHold(block), message.data(), message.data() + message.size()};
    if (!first_.block) {
        first_ = std::move(run);
    } else {
        more_.push_back(std::move(run));
    }
}

void ReportRange::clear() {
    first_ = Run{};
    more_.clear();
    count_ = 0;
}

std::vector<ReportEntry> ReportRange::decode() const {
    std::vector<ReportEntry> out;
    out.reserve(count_);
    for (const ReportView r : *this)
        out.push_back(r.decode());
    return out;
}

ReportRange ReportRange::encode(std::span<const ReportEntry> entries) {
    std::vector<std::byte> bytes;
    for (const auto& e : entries)
        append_report(bytes, e);
    ReportRange range;
    if (bytes.empty()) return range;
    net::ByteBlock* block = net::ByteBlock::create(bytes.size());
    std::memcpy(block->data(), bytes.data(), bytes.size());
    // The messages lie back to back in one block, so add extends a single run however many entries
    // there are.
    for (const std::byte* at = block->data(); at < block->data() + bytes.size();) {
        const std::size_t size = ReportView(at).size();
        range.add(std::span(at, size), *block);
        at += size;
    }
    // Gives up the creator's own reference; the hold in the range's run keeps the block alive from
    // here on.
    block->release();
    return range;
}

// Relies on ReportFraming for magic, version and payload limits, which are not tested again. A
// refusal can leave the open batch partly updated, so the assembler must not be fed after an
// error.
Result<bool> BatchAssembler::accept(std::span<const std::byte> message, net::ByteBlock& block,
                                    Clock::time_point now) {
    const std::byte* h = message.data();
    const std::uint32_t payload_len = load<std::uint32_t>(h, 4);
    // Guarantees that the metadata lies within the message, and that subtracting its size from
    // payload_len further down cannot wrap.
    if (message.size() < kFeedHeaderSize + kReportMetadataSize ||
        message.size() != kFeedHeaderSize + payload_len) {
        return refuse("invalid/oversized private frame");
    }
    const ReportView report(h);
    const auto meta = report.meta();
    const Correlation correlation{meta.get<&ReportMetadata::request_id>(),
                                  meta.get<&ReportMetadata::account_slot>()};
    const auto batch_id = meta.get<&ReportMetadata::batch_id>();
    const auto batch_index = meta.get<&ReportMetadata::batch_index>();
    const auto batch_count = meta.get<&ReportMetadata::batch_count>();

    // Batch ids must rise but may skip values. A batch_count of 0 wraps and is refused. The index
    // must equal the number of reports already held: after two, only index 2 is accepted.
    const bool position_ok = (batch_id == load<std::uint64_t>(h, 8)) &
                             (batch_id > last_completed_) & (batch_count - 1u < kMaxBatchCount) &
                             (batch_index == open_count_);
    if (!position_ok) return refuse("invalid batch identity/index/count");
    if (batch_index > 0 && ((batch_id != open_.batch_id) | (batch_count != open_total_))) {
        return refuse("interleaved/incomplete business batch");
    }
    if (batch_index == 0) {
        opened_at_ = now;
        open_.batch_id = batch_id;
        open_total_ = batch_count;
    }

    const std::size_t body_size = payload_len - kReportMetadataSize;
    const auto take = [&]<class T>(wire::View<T> b) -> const char* {
        // The exact size comes first because body_rule reads fields at fixed offsets and would
        // otherwise run past a short body.
        if (body_size != wire::size_of<T>) return "wrong private payload size";
        if (const char* broken = body_rule(b, correlation)) return broken;
        if ((b.template get<&T::user_id>() != user_id_) |
            (b.template get<&T::asset_id>() != book_id_)) {
            return "private report escaped connection scope";
        }
        ++open_.kinds[alternative<T>];
        last_kind_ = alternative<T>;
        return nullptr;
    };
    // This text survives only if visit_body finds no matching type and never calls `take`.
    const char* broken = "unknown private report type";
    (void)visit_body(report, [&](auto b) { broken = take(b); });
    if (broken) return refuse(broken);
    // Only the first report decides whether the batch is a snapshot; a header arriving later is
    // left for shape_error to refuse.
    if (batch_index == 0) open_.snapshot = last_kind_ == alternative<SnapshotHeader>;
    open_.reports.add(message, block);
    ++open_count_;
    if (open_count_ != batch_count) return false;

    if (const char* shape = shape_error(open_, last_kind_)) return refuse(shape);
    last_completed_ = batch_id;
    opened_at_.reset();
    open_count_ = 0;
    // Leaves a fresh open batch with zeroed kind counters. The finished one waits in `done_` until
    // take_completed, and must be taken before another batch completes and replaces it.
    done_ = std::exchange(open_, CompletedBatch{});
    return true;
}

}  // namespace zx::api::trading
